export abstract class Shape {
  constructor(public readonly name: string) {}
  abstract area(): number;
}

export class Circle extends Shape {
  constructor(private readonly radius: number) {
    super('circle');
  }
  area(): number {
    return Math.PI * this.radius ** 2;
  }
}

export class Rect extends Shape {
  constructor(private readonly w: number, private readonly h: number) {
    super('rect');
  }
  area(): number {
    return this.w * this.h;
  }
}

export type Point = { readonly x: number; readonly y: number };

export const distance = (a: Point, b: Point): number => Math.hypot(a.x - b.x, a.y - b.y);

export function largest<T extends Shape>(shapes: readonly T[]): T | undefined {
  return shapes.reduce<T | undefined>((best, s) => (!best || s.area() > best.area() ? s : best), undefined);
}

enum Direction {
  Up = 'UP',
  Down = 'DOWN',
}

const registry: Record<string, (n: number) => Shape> = {
  circle: (n) => new Circle(n),
  square: (n) => new Rect(n, n),
};

export function make(kind: keyof typeof registry, size: number): Shape {
  return registry[kind](size);
}

let moves: Array<Direction> = [Direction.Up, Direction.Down];
console.log(moves.length as number);
