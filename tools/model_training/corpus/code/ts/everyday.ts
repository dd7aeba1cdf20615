console.log(items.length);

let total: number = 0;

const user: User = { name: 'Ada', age: 36 };

type Status = 'active' | 'closed';

interface Props {
  title: string;
}

export interface Config {

function add(a: number, b: number): number {
  return a + b;
}

const ids: number[] = [];

import { Injectable } from '@angular/core';

import type { Request } from 'express';

export const routes: Routes = [];

private readonly cache = new Map<string, number>();

constructor(private http: HttpClient) {}

enum Direction { Up, Down }

let name: string | undefined;

async function load(): Promise<void> {

const el = document.getElementById('app') as HTMLDivElement;

export default defineComponent({

const [count, setCount] = useState<number>(0);

public get size(): number {

const result = data as unknown as Item[];

@Component({ selector: 'app-root' })

function first<T>(xs: T[]): T | undefined {
