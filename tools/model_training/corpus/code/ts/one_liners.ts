const ids: string[] = users.map((u) => u.id);

type Status = 'idle' | 'loading' | 'done';

export interface Props {
  title: string;
  onClose?: () => void;
}

let count: number = 0;

function isDefined<T>(value: T | undefined): value is T {
  return value !== undefined;
}

const cache = new Map<string, Promise<Response>>();

export enum Color { Red, Green, Blue }

private readonly logger = new Logger(UserService.name);

const config = JSON.parse(raw) as Config;

export async function load(id: number): Promise<User | null> {
  return repo.findOne({ where: { id } });
}

constructor(private http: HttpClient) {}
