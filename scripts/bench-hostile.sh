#!/usr/bin/env bash
# The built-in backend under hostile clients: prints the server process's
# resident memory (peak over baseline) in three memory attacks, the latency
# of a cheap read while wrong passwords flood in, and two merge floods of
# merge_delivered_items (12,000 rows on one family and ration, 1.7 MB; one
# row adding 80,000 keys): each one's answer and time, the peak memory, and
# another agent's cheap reads before and during. Not a test: it prints, it
# asserts nothing.
#   scripts/bench-hostile.sh [SERVER_BINARY]
# Without an argument the server is built in build-bench (Release).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
server="${1:-}"
if [ -z "$server" ]; then
  build="${BENCH_BUILD_DIR:-$here/build-bench}"
  mkdir -p "$build"
  if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" --target sunbulon-server; } >"$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log"; exit 1
  fi
  server="$build/server/sunbulon-server"
fi

work="$(mktemp -d /tmp/sunbulon-hostile.XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --database "$work/bench.db" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do [ "$(wc -l <"$work/out")" -ge 2 ] && break; sleep 0.1; done
url="$(sed -n 1p "$work/out")"
key="$(sed -n 2p "$work/out")"

cat >"$work/bench.js" <<'JS'
const net = require('net');
const http = require('http');
const WebSocket = require('ws');
const fs = require('fs');

const [url, key, pid] = process.argv.slice(2);
const { hostname: host, port } = new URL(url);
const rssKiB = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const MiB = (kib) => (kib / 1024).toFixed(1);

function request(method, path, { token, body, localAddress, prefer } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { apikey: key, Authorization: `Bearer ${token || key}` };
    if (prefer) headers.Prefer = prefer;
    if (body !== undefined) { headers['Content-Type'] = 'application/json'; headers['Content-Length'] = Buffer.byteLength(body); }
    const req = http.request({ host, port, method, path, headers, localAddress, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Peak resident memory over `ms` while `attack` runs, against the figure before.
async function measure(name, attack, ms = 4000) {
  const base = rssKiB();
  let peak = base;
  const timer = setInterval(() => { peak = Math.max(peak, rssKiB()); }, 20);
  const stop = await attack();
  await sleep(ms);
  clearInterval(timer);
  peak = Math.max(peak, rssKiB());
  if (stop) await stop();
  console.log(`${name}: resident ${MiB(base)} MiB before, peak ${MiB(peak)} MiB, +${MiB(peak - base)} MiB`);
}

async function agent(tag) {
  const email = `${tag}-${Date.now()}@example.com`;
  const r = await request('POST', '/auth/v1/signup', { body: JSON.stringify({ email, password: 'bench-password' }) });
  const s = JSON.parse(r.body);
  return { id: s.user.id, token: s.access_token, email };
}

(async () => {
  const a = await agent('bench');
  // Warm up: the decoy hash, statement caches.
  await request('GET', '/rest/v1/items?select=id', { token: a.token });
  await sleep(500);

  await measure('10 keyless uploads of 31 MiB', async () => {
    const chunk = Buffer.alloc(1024 * 1024, 'a');
    const sockets = [];
    for (let i = 0; i < 10; i++) {
      const s = net.connect({ host, port });
      s.on('error', () => {});
      s.write(`POST /rest/v1/items HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${31 * 1024 * 1024}\r\n\r\n`);
      const drained = () => new Promise((r) => {
        const done = () => { s.off('drain', done); s.off('close', done); r(); };
        s.on('drain', done);
        s.on('close', done);
      });
      (async () => { for (let m = 0; m < 31 && !s.destroyed; m++) if (!s.write(chunk)) await drained(); })();
      sockets.push(s);
    }
    return () => sockets.forEach((s) => s.destroy());
  });

  await measure('100 channels, one 1 MB row change, pushes left unread', async () => {
    const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
    await new Promise((r, j) => { ws.on('open', r); ws.on('error', j); });
    let joined = 0;
    ws.on('message', (m) => { const f = JSON.parse(m.toString()); if (f[3] === 'phx_reply' && f[2] !== 'phoenix') joined++; });
    for (let i = 0; i < 100; i++)
      ws.send(JSON.stringify([String(i), String(i), `realtime:c${i}`, 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'items' }] }, access_token: a.token }]));
    while (joined < 100) await sleep(10);
    ws._socket.pause(); // reads nothing more
    const r = await request('POST', '/rest/v1/items', { token: a.token, body: JSON.stringify({ user_id: a.id, name: 'x'.repeat(1000000), unit: 'u' }) });
    if (r.status !== 201) console.log('  insert answered', r.status, r.body.slice(0, 200));
    return () => ws.terminate();
  });

  await measure('5 MB of pipelined requests, answers left unread', async () => {
    const one = `GET /rest/v1/items?select=* HTTP/1.1\r\nHost: x\r\napikey: ${key}\r\nAuthorization: Bearer ${a.token}\r\n\r\n`;
    const s = net.connect({ host, port });
    s.on('error', () => {});
    await new Promise((r) => s.on('connect', r));
    s.pause();
    const batch = one.repeat(Math.ceil(5 * 1000 * 1000 / one.length));
    s.write(batch);
    console.log(`  ${Math.ceil(5 * 1000 * 1000 / one.length)} requests of ${one.length} bytes, each answered with about 1 MB`);
    return () => s.destroy();
  });

  // Cheap reads, one after another, alone and then during a flood of wrong
  // passwords from many addresses (each one a full password check).
  async function reads(n) {
    const times = [];
    for (let i = 0; i < n; i++) {
      const t = process.hrtime.bigint();
      const r = await request('GET', '/rest/v1/notifications?select=id&limit=1', { token: a.token });
      if (r.status !== 200) throw new Error(`read answered ${r.status}`);
      times.push(Number(process.hrtime.bigint() - t) / 1e6);
      await sleep(20);
    }
    times.sort((x, y) => x - y);
    return { median: times[Math.floor(n / 2)], p95: times[Math.floor(n * 0.95)], max: times[n - 1] };
  }
  const quiet = await reads(100);
  let flooding = true, attempts = 0, statuses = {};
  const flooders = [];
  for (let w = 0; w < 16; w++) {
    flooders.push((async () => {
      while (flooding) {
        const from = `127.0.${1 + (attempts % 200)}.${2 + (w % 200)}`;
        const body = JSON.stringify({ email: `guess${attempts}@example.com`, password: 'wrong-password' });
        attempts++;
        try {
          const r = await request('POST', '/auth/v1/token?grant_type=password', { body, localAddress: from });
          statuses[r.status] = (statuses[r.status] || 0) + 1;
        } catch { statuses.error = (statuses.error || 0) + 1; }
      }
    })());
  }
  await sleep(500);
  const busy = await reads(100);
  flooding = false;
  await Promise.all(flooders);
  const f = (x) => x.toFixed(1);
  console.log(`cheap read alone: median ${f(quiet.median)} ms, p95 ${f(quiet.p95)} ms, max ${f(quiet.max)} ms`);
  console.log(`cheap read during a wrong-password flood: median ${f(busy.median)} ms, p95 ${f(busy.p95)} ms, max ${f(busy.max)} ms`);
  console.log(`  flood: ${attempts} sign-ins from 16 clients on many loopback addresses, answers ${JSON.stringify(statuses)}`);
  // Merge floods: each sent 5 times, one after another, while another agent
  // reads as fast as he can; his reads before, for comparison.
  async function cheapRead(who) {
    const t = process.hrtime.bigint();
    const r = await request('GET', '/rest/v1/notifications?select=id&limit=1', { token: who.token });
    if (r.status !== 200) throw new Error(`read answered ${r.status}`);
    return Number(process.hrtime.bigint() - t) / 1e6;
  }
  const median = (xs) => { const s = [...xs].sort((x, y) => x - y); return s.length ? s[Math.floor(s.length / 2)] : NaN; };
  const reader = await agent('reader');
  async function insertId(table, body) {
    const r = await request('POST', `/rest/v1/${table}?select=id`, { token: a.token, body: JSON.stringify(body), prefer: 'return=representation' });
    if (r.status !== 201) throw new Error(`${table}: ${r.status} ${r.body}`);
    return JSON.parse(r.body)[0].id;
  }
  async function mergeFlood(name, rowsOf) {
    const before = [];
    for (let i = 0; i < 100; i++) { before.push(await cheapRead(reader)); await sleep(5); }
    const base = rssKiB();
    let peak = base;
    const timer = setInterval(() => { peak = Math.max(peak, rssKiB()); }, 10);
    const answers = [], during = [];
    for (let n = 0; n < 5; n++) {
      const family = await insertId('subscribers', { headOfHouseholdName: 'عائلة' });
      const ration = await insertId('rations', { rationDate: '2026-12-01T00:00:00', yearMonth: '2026-12' });
      const body = JSON.stringify({ p_rows: rowsOf(family, ration) });
      let inFlight = true;
      const reads = (async () => { while (inFlight) during.push(await cheapRead(reader)); })();
      const t = process.hrtime.bigint();
      const r = await request('POST', '/rest/v1/rpc/merge_delivered_items', { token: a.token, body });
      answers.push({ ms: Number(process.hrtime.bigint() - t) / 1e6, status: r.status, bytes: body.length, text: r.body.slice(0, 60) });
      inFlight = false;
      await reads;
    }
    clearInterval(timer);
    peak = Math.max(peak, rssKiB());
    const f = (x) => x.toFixed(1);
    const a0 = answers[0];
    console.log(`${name} (${(a0.bytes / 1e6).toFixed(2)} MB): answered ${a0.status} ${a0.text}; ` +
                `median ${f(median(answers.map((x) => x.ms)))} ms, max ${f(Math.max(...answers.map((x) => x.ms)))} ms over 5`);
    console.log(`  resident ${MiB(base)} MiB before, peak ${MiB(peak)} MiB, +${MiB(peak - base)} MiB`);
    console.log(`  another agent's cheap read: median ${f(median(before))} ms before, ${f(median(during))} ms during (${during.length} reads)`);
  }
  await mergeFlood('merge flood: 12,000 rows on one pair', (family, ration) =>
    Array.from({ length: 12000 }, (_, i) => ({
      subscriber_id: family, ration_id: ration, yearMonth: '2026-12',
      deliveredItems: { [`m${i}`]: { name: 'مادة', quotaUsed: 1, unit: 'كغم' } } })));
  await mergeFlood('merge flood: one row adding 80,000 keys', (family, ration) => {
    const items = {};
    for (let i = 0; i < 80000; i++) items[`k${i}`] = true;
    return [{ subscriber_id: family, ration_id: ration, yearMonth: '2026-12', deliveredItems: items }];
  });
  console.log(`resident memory at the end: ${MiB(rssKiB())} MiB`);
  process.exit(0);
})().catch((e) => { console.error(e); process.exit(1); });
JS

NODE_PATH="$here/tests/conformance/node_modules" node "$work/bench.js" "$url" "$key" "$pid"
