import { Injectable } from '@angular/core';
import { BehaviorSubject, Observable } from 'rxjs';
import { map } from 'rxjs/operators';

export interface Todo {
  id: number;
  title: string;
  done: boolean;
  due?: Date;
}

type Filter = 'all' | 'open' | 'done';

@Injectable({ providedIn: 'root' })
export class TodoStore {
  private readonly todos$ = new BehaviorSubject<Todo[]>([]);
  private nextId = 1;

  readonly open$: Observable<Todo[]> = this.todos$.pipe(map((todos) => todos.filter((t) => !t.done)));

  add(title: string, due?: Date): Todo {
    const todo: Todo = { id: this.nextId++, title, done: false, due };
    this.todos$.next([...this.todos$.value, todo]);
    return todo;
  }

  toggle(id: number): void {
    this.todos$.next(this.todos$.value.map((t) => (t.id === id ? { ...t, done: !t.done } : t)));
  }

  filtered(filter: Filter): Todo[] {
    switch (filter) {
      case 'open':
        return this.todos$.value.filter((t) => !t.done);
      case 'done':
        return this.todos$.value.filter((t) => t.done);
      default:
        return this.todos$.value;
    }
  }
}

export function assertNever(value: never): never {
  throw new Error(`Unexpected value: ${value}`);
}

export async function loadJson<T>(url: string): Promise<T> {
  const response: Response = await fetch(url);
  if (!response.ok) throw new Error(response.statusText);
  return (await response.json()) as T;
}
