// The peer of the C++ readers: V8's bare JSON.parse of the same bytes.
// Prints one line per file: "<file> <median ms>".
import { readFileSync } from 'node:fs';

const runs = Number(process.env.RUNS ?? 25);
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, 'utf8'); // decoded once, outside the timing
  for (let i = 0; i < 5; i++) JSON.parse(text);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    const v = JSON.parse(text);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (!v) throw new Error('empty');
  }
  times.sort((a, b) => a - b);
  console.log(`${file} ${times[Math.floor(times.length / 2)].toFixed(3)}`);
}
