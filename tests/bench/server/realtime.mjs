// Realtime with many signed-in agents: prints figures, asserts nothing.
// Run through scripts/bench-realtime.sh, which builds the server and passes:
//   SERVER_BIN WORK_DIR FAMILIES AGENTS WRITES
// The demo agent (FAMILIES families) writes; every other agent follows its
// own tables, half of them with a filter on their user id and half without
// (the server alone then keeps the others' rows away). Figures: from sending
// a write to the change at the writer's own client, and how many changes
// reached an agent they do not belong to (should be none).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';
import { readFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import http from 'node:http';
import { performance } from 'node:perf_hooks';

const [serverBin, work, familiesArg, agentsArg, writesArg] = process.argv.slice(2);
const families = Number(familiesArg || 10000);
const agents = Math.max(2, Number(agentsArg || 100));
const writes = Number(writesArg || 500);
const require = createRequire(new URL('../../conformance/package.json', import.meta.url));
const WebSocket = require('ws');
const { createClient } = require('@supabase/supabase-js');
const tables = ['subscribers', 'items', 'rations', 'monthly_deliveries', 'contractors'];

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: s[0], p50: q(0.5), p99: q(0.99), max: s[s.length - 1] };
}
const f = (x) => x.toFixed(2);
const line = (label, st) => console.log(`${label.padEnd(52)} p50 ${f(st.p50)} ms   p99 ${f(st.p99)} ms   max ${f(st.max)} ms   (n=${st.n})`);
const load = () => `load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`;

async function startServer() {
  const dataDir = join(work, 'data');
  mkdirSync(dataDir, { recursive: true });
  const args = ['--database', join(work, 'backend.sqlite'), '--data-dir', dataDir, '--listen', '127.0.0.1', '--port', '0',
    '--demo-families', String(families), '--no-daily-snapshots'];
  const child = spawn(serverBin, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const rl = createInterface({ input: child.stdout });
  const lines = [];
  await new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`server exited ${c}`)));
    rl.on('line', (l) => { lines.push(l.trim()); if (lines.length === 2) resolve(); });
  });
  return { child, url: lines[0], anonKey: lines[1], dataDir };
}

// A keep-alive request on its own socket, timed from its sending.
function requester(base, anonKey, token, agent = new http.Agent({ keepAlive: true, maxSockets: 1 })) {
  const url = new URL(base);
  return (method, path, body) => new Promise((resolve, reject) => {
    const h = { apikey: anonKey, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body ?? '') };
    const req = http.request({ host: url.hostname, port: url.port, method, path, headers: h, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body ?? '');
  });
}

async function signedIn(server, email, password, signUp) {
  const client = createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: WebSocket },
  });
  const r = signUp ? await client.auth.signUp({ email, password }) : await client.auth.signInWithPassword({ email, password });
  if (r.error) throw r.error;
  return { client, user: r.data.user.id, token: r.data.session.access_token };
}

// Follows the agent's tables, each change handed to onChange.
async function follow(agent, filtered, onChange) {
  let channel = agent.client.channel(`follow-${agent.user}`);
  for (const table of tables) {
    const opts = { event: '*', schema: 'public', table };
    if (filtered && table !== 'monthly_deliveries') opts.filter = `user_id=eq.${agent.user}`;
    channel = channel.on('postgres_changes', opts, onChange);
  }
  await new Promise((resolve, reject) => channel.subscribe((s, e) => (s === 'SUBSCRIBED' ? resolve() : s !== 'CLOSED' && reject(e ?? new Error(s)))));
}

let server;
process.on('exit', () => server?.child.kill('SIGKILL'));
try {
  const t0 = performance.now();
  server = await startServer();
  console.log(`server up with ${families} demo families in ${f((performance.now() - t0) / 1000)} s; ${load()}`);
  const [email, password] = readFileSync(join(server.dataDir, 'demo-account.txt'), 'utf8').trim().split('\t');
  const writer = await signedIn(server, email, password, false);
  const others = [];
  const t1 = performance.now();
  for (let i = 0; i < agents - 1; i += 10) {
    const batch = [];
    for (let k = i; k < Math.min(agents - 1, i + 10); ++k)
      batch.push(signedIn(server, `follower${k}@example.com`, 'secret123', true));
    others.push(...(await Promise.all(batch)));
  }
  console.log(`${agents - 1} more agents signed up and in, in ${f((performance.now() - t1) / 1000)} s`);

  let foreign = 0, ownOthers = 0;
  const got = new Map();
  await follow(writer, true, (p) => {
    const row = p.new ?? {};
    if (row.user_id && row.user_id !== writer.user) foreign++;
    const w = got.get(row.name);
    if (w) w(performance.now());
  });
  await Promise.all(others.map((a, i) => follow(a, i % 2 === 0, (p) => {
    const row = Object.keys(p.new ?? {}).length ? p.new : p.old ?? {};
    if (row.user_id !== a.user) foreign++;
    else ownOthers++;
  })));
  console.log(`${agents} agents each following its ${tables.length} tables (${Math.ceil((agents - 1) / 2)} of the others without a filter)`);

  const request = requester(server.url, server.anonKey, writer.token);
  const items = JSON.parse((await request('GET', `/rest/v1/items?select=id&user_id=eq.${writer.user}&limit=1`)).body);
  const itemId = items[0].id;
  const rt = [];
  for (let i = -20; i < writes; i++) {
    const name = `قياس-${i}`;
    const arrived = new Promise((r) => got.set(name, r));
    const start = performance.now();
    const w = await request('PATCH', `/rest/v1/items?id=eq.${itemId}`, JSON.stringify({ name }));
    if (w.status >= 300) throw new Error(`write: ${w.status} ${w.body}`);
    const at = await Promise.race([arrived, new Promise((r) => setTimeout(() => r(null), 2000))]);
    got.delete(name);
    if (at === null) throw new Error('a change never reached the writer');
    if (i >= 0) rt.push(at - start);
  }
  // One change of each follower's own, so that "none foreign" is not merely
  // "nothing delivered": each must see its own and nobody else's.
  // A few sockets for them all: the server's connections are bounded, and
  // each follower already holds one for its changes.
  const shared = new http.Agent({ keepAlive: true, maxSockets: 4 });
  await Promise.all(others.map(async (a) => {
    const r = await requester(server.url, server.anonKey, a.token, shared)('POST', '/rest/v1/contractors', JSON.stringify({ name: 'متعهد' }));
    if (r.status >= 300) throw new Error(`follower write: ${r.status} ${r.body}`);
  }));
  const deadline = performance.now() + 5000;
  while (ownOthers < others.length && performance.now() < deadline) await new Promise((r) => setTimeout(r, 20));

  const realtime = stats(rt);
  console.log(`\n${load()}`);
  line(`write sent -> change at the writer, ${agents} agents`, realtime);
  console.log(`${'changes delivered to an agent they do not belong to'.padEnd(52)} ${foreign}`);
  console.log(`${'followers that saw their own change'.padEnd(52)} ${ownOthers} of ${others.length}`);
  console.log(`realtime p99 ${f(realtime.p99)} ms (goal <= 5 ms: ${realtime.p99 <= 5 ? 'met' : 'NOT met'}); isolation: ${foreign === 0 && ownOthers === others.length ? 'held' : 'BROKEN'}`);
  for (const a of [writer, ...others]) await a.client.removeAllChannels();
  server.child.kill('SIGTERM');
  await new Promise((r) => server.child.once('exit', r));
  process.exit(0);
} catch (e) {
  console.error(e);
  process.exit(1);
}
