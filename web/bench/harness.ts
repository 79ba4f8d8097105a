// Benchmark helpers: run a function repeatedly, take the median, append a row for scripts/bench.
import fs from 'node:fs';

export interface BenchRow {
  name: string;
  medianMs: number;
  runs: number;
  /** Name of another row whose median this one is compared against. */
  baseline?: string;
  /** Unit of a figure that is not a run time, e.g. "MB" or "ms longest task" (the table then shows `medianMs` with it). */
  unit?: string;
  note?: string;
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export async function measure(fn: () => unknown, runs = 15, warmup = 2): Promise<{ medianMs: number; runs: number }> {
  for (let i = 0; i < warmup; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return { medianMs: median(times), runs };
}

export function record(row: BenchRow): void {
  const out = process.env.VN_BENCH_OUT;
  const line = JSON.stringify(row);
  if (out) fs.appendFileSync(out, line + '\n');
  else console.log(line);
}
