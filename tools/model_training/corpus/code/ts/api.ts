import express, { Request, Response, NextFunction } from 'express';

interface CreateUserBody {
  name: string;
  email: string;
  age?: number;
}

type Handler = (req: Request, res: Response, next: NextFunction) => Promise<void>;

const users: Map<string, CreateUserBody> = new Map<string, CreateUserBody>();

const wrap = (fn: Handler) => (req: Request, res: Response, next: NextFunction): void => {
  fn(req, res, next).catch(next);
};

export const router = express.Router();

router.post('/users', wrap(async (req: Request<{}, {}, CreateUserBody>, res: Response) => {
  const body: CreateUserBody = req.body;
  if (!body.email) {
    res.status(400).json({ error: 'email required' });
    return;
  }
  users.set(body.email, body);
  res.status(201).json(body);
}));

export function countAdults(list: readonly CreateUserBody[]): number {
  return list.filter((u): u is CreateUserBody & { age: number } => typeof u.age === 'number' && u.age >= 18).length;
}

export class Paginator<T> {
  constructor(private readonly items: T[], private readonly size: number = 10) {}
  page(n: number): T[] {
    return this.items.slice(n * this.size, (n + 1) * this.size);
  }
  get pages(): number {
    return Math.ceil(this.items.length / this.size);
  }
}

const p = new Paginator<number>([1, 2, 3]);
console.log(p.pages as number, countAdults([]));
