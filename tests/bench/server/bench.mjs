// Server benchmark on the demo data: prints figures, asserts nothing.
// Run through scripts/bench-server.sh, which builds, starts the peers and
// passes: SERVER_BIN PEERS_BIN PG_CONNINFO WORK_DIR FAMILIES
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import http from 'node:http';
import { Worker, isMainThread, workerData, parentPort } from 'node:worker_threads';
import { performance } from 'node:perf_hooks';

// A keep-alive HTTP request with the headers the official client sends.
function makeRequester(base, anonKey) {
  const url = new URL(base);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  return (method, path, { token, body, headers = {} } = {}) => new Promise((resolve, reject) => {
    const h = { apikey: anonKey, Authorization: `Bearer ${token ?? anonKey}`, 'Accept-Profile': 'public', ...headers };
    if (body !== undefined) { h['Content-Type'] = 'application/json'; h['Content-Profile'] = 'public'; h['Content-Length'] = Buffer.byteLength(body); }
    const t0 = performance.now();
    const req = http.request({ host: url.hostname, port: url.port, method, path, headers: h, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks), ms: performance.now() - t0 }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: s[0], p50: q(0.5), p99: q(0.99), max: s[s.length - 1] };
}
const f = (x) => x.toFixed(2);
const line = (label, st) => console.log(`${label.padEnd(46)} p50 ${f(st.p50)} ms   p99 ${f(st.p99)} ms   min ${f(st.min)} ms   (n=${st.n})`);

async function startServer(bin, work, families) {
  const dataDir = join(work, 'data');
  mkdirSync(dataDir, { recursive: true });
  const args = ['--database', join(work, 'backend.sqlite'), '--data-dir', dataDir, '--listen', '127.0.0.1', '--port', '0', '--demo-families', String(families)];
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const rl = createInterface({ input: child.stdout });
  const lines = [];
  await new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`server exited ${c}`)));
    rl.on('line', (l) => { lines.push(l.trim()); if (lines.length === 2) resolve(); });
  });
  return { child, url: lines[0], anonKey: lines[1], dataDir, dbPath: join(work, 'backend.sqlite') };
}

// The demo agent's e-mail and password, written by the server for its owner.
function demoCredentials(dataDir) {
  const [email, password] = readFileSync(join(dataDir, 'demo-account.txt'), 'utf8').trim().split('\t');
  return { email, password };
}

async function main(started) {
  const [serverBin, peersBin, pgConn, work, familiesArg] = process.argv.slice(2);
  const families = Number(familiesArg || 10000);
  const require = createRequire(new URL('../../conformance/package.json', import.meta.url));
  const WebSocket = require('ws');
  const { createClient } = require('@supabase/supabase-js');

  const t0 = performance.now();
  const server = await startServer(serverBin, work, families);
  started(server);
  console.log(`server up with ${families} demo families in ${f((performance.now() - t0) / 1000)} s`);
  const request = makeRequester(server.url, server.anonKey);
  const creds = demoCredentials(server.dataDir);
  const client = createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: WebSocket },
  });
  const signIn = await client.auth.signInWithPassword(creds);
  if (signIn.error) throw signIn.error;
  const token = signIn.data.session.access_token;
  const U = signIn.data.user.id;
  const json = async (method, path, opts) => {
    const r = await request(method, path, { token, ...opts });
    if (r.status >= 300) throw new Error(`${method} ${path}: ${r.status} ${r.body.toString().slice(0, 300)}`);
    return r.body.length ? JSON.parse(r.body) : null;
  };

  // 1. the families select: all columns, the agent's rows, ordered by name
  const familiesPath = `/rest/v1/subscribers?select=*&user_id=eq.${U}&order=headOfHouseholdName.asc.nullslast`;
  const sel = [];
  let body;
  for (let i = -3; i < 30; i++) {
    const r = await request('GET', familiesPath, { token });
    if (r.status !== 200) throw new Error(`families select: ${r.status}`);
    body = r.body;
    if (i >= 0) sel.push(r.ms);
  }
  const rows = JSON.parse(body);
  writeFileSync(join(work, 'families.json'), body);
  const familiesSelect = stats(sel);
  console.log(`\nfamilies select: ${rows.length} rows, ${(body.length / 1e6).toFixed(2)} MB`);
  line('families select over HTTP (end to end)', familiesSelect);

  // 2. select by id
  const ids = rows.map((r) => r.id);
  const byId = [];
  for (let i = 0; i < 500; i++) byId.push((await request('GET', `/rest/v1/subscribers?select=*&id=eq.${ids[(i * 7919) % ids.length]}`, { token })).ms);
  line('select by id', stats(byId));

  // 3. delivery upsert on the latest ration
  const [ration] = await json('GET', `/rest/v1/rations?select=id,yearMonth,items_snapshot&user_id=eq.${U}&order=created_at.desc&limit=1`);
  const delivered = Object.fromEntries(Object.entries(ration.items_snapshot).map(([k, v]) => [k, { name: v.name, quotaUsed: v.adultQuota, unit: v.unit }]));
  const ups = [];
  for (let i = 0; i < 300; i++) {
    const b = JSON.stringify({ subscriber_id: ids[(i * 104729) % ids.length], ration_id: ration.id, yearMonth: ration.yearMonth, deliveredItems: delivered });
    const r = await request('POST', '/rest/v1/monthly_deliveries?on_conflict=subscriber_id%2Cration_id', { token, body: b, headers: { Prefer: 'resolution=merge-duplicates' } });
    if (r.status >= 300) throw new Error(`upsert: ${r.status} ${r.body}`);
    ups.push(r.ms);
  }
  line('delivery upsert', stats(ups));

  // 4. a ration insert carrying the snapshot of every family
  const items = await json('GET', `/rest/v1/items?select=*&user_id=eq.${U}`);
  const allFamilies = await json('GET', `/rest/v1/subscribers?select=*&user_id=eq.${U}`);
  const snapshot = allFamilies.map((s) => ({ id: s.id, user_id: s.user_id, headOfHouseholdName: s.headOfHouseholdName ?? 'اسم غير متوفر',
    phone: s.phone ?? 'لا يوجد رقم', rationCardNumber: s.rationCardNumber ?? '', familyMembers: s.familyMembers ?? [], status: s.status ?? 'active',
    notes: s.notes ?? '', createdAt: s.createdAt }));
  const rationBody = JSON.stringify({ user_id: U, rationNumber: 'قياس', rationDate: '2025-01-01T00:00:00.000', yearMonth: '2025-01',
    itemQuantities: Object.fromEntries(items.map((it) => [it.id, 1000])),
    items_snapshot: Object.fromEntries(items.map((it) => [it.id, { name: it.name, adultQuota: it.adultQuota, childQuota: it.childQuota, unit: it.unit }])),
    subscribers_snapshot: snapshot });
  const rins = [];
  const rationLabel = `ration insert, ${snapshot.length}-family snapshot (${(rationBody.length / 1e6).toFixed(2)} MB)`;
  for (let i = 0; i < 10; i++) {
    const r = await request('POST', '/rest/v1/rations?select=id', { token, body: rationBody, headers: { Prefer: 'return=representation' } });
    // A body over the server's limit is a figure too: the rest still runs.
    if (r.status === 413) break;
    if (r.status !== 201) throw new Error(`ration insert: ${r.status} ${r.body.toString().slice(0, 300)}`);
    rins.push(r.ms);
  }
  if (rins.length) line(rationLabel, stats(rins));
  else console.log(`${rationLabel.padEnd(46)} refused: 413, over the server's body limit`);

  // 5. realtime: from sending a write to the change reaching a subscribed client
  const got = new Map();
  const channel = client.channel('bench-items').on('postgres_changes',
    { event: 'UPDATE', schema: 'public', table: 'items', filter: `user_id=eq.${U}` },
    (p) => { const w = got.get(p.new.name); if (w) w(performance.now()); });
  await new Promise((resolve, reject) => channel.subscribe((s, e) => (s === 'SUBSCRIBED' ? resolve() : s !== 'CLOSED' && reject(e ?? new Error(s)))));
  const rt = [], ack = [];
  const itemId = items[0].id;
  for (let i = -20; i < 500; i++) {
    const name = `قياس-${i}`;
    const arrived = new Promise((r) => got.set(name, r));
    const start = performance.now();
    const w = await request('PATCH', `/rest/v1/items?id=eq.${itemId}`, { token, body: JSON.stringify({ name }) });
    if (w.status >= 300) throw new Error(`realtime write: ${w.status}`);
    const at = await Promise.race([arrived, new Promise((r) => setTimeout(() => r(null), 2000))]);
    got.delete(name);
    if (at === null) throw new Error('a change never arrived');
    if (i >= 0) { rt.push(at - start); ack.push(w.ms); }
  }
  line('realtime: write acknowledged', stats(ack));
  const realtime = stats(rt);
  line('realtime: write sent -> change at the client', realtime);
  await client.removeAllChannels();

  // 6. simple selects per second, 2 concurrent clients (one worker thread each)
  const seconds = 5;
  const results = await Promise.all([0, 1].map(() => new Promise((resolve, reject) => {
    const w = new Worker(new URL(import.meta.url), { workerData: { base: server.url, anonKey: server.anonKey, token, ids: ids.slice(0, 2000), seconds } });
    w.once('message', resolve); w.once('error', reject);
  })));
  const total = results.reduce((a, r) => a + r.n, 0);
  const rps = total / seconds;
  console.log(`${'simple selects, 2 concurrent clients'.padEnd(46)} ${rps.toFixed(0)} req/s (${results.map((r) => r.n).join(' + ')} in ${seconds} s, ${results.reduce((a, r) => a + r.bad, 0)} not 200)`);

  // 7. peers: PostgreSQL json_agg over libpq, raw SQLite json_group_array
  execFileSync(peersBin, ['pg-load', pgConn, join(work, 'families.json')]);
  const [pgMed, pgMin, pgBytes] = execFileSync(peersBin, ['pg', pgConn, U, '30']).toString().trim().split(' ').map(Number);
  const [sqMed, sqMin, sqBytes] = execFileSync(peersBin, ['sqlite', server.dbPath, U, '30']).toString().trim().split(' ').map(Number);
  console.log(`\npeers, same ${rows.length} rows rendered as JSON:`);
  console.log(`${'PostgreSQL 15 json_agg via libpq (loopback)'.padEnd(46)} p50 ${f(pgMed)} ms   min ${f(pgMin)} ms   ${(pgBytes / 1e6).toFixed(2)} MB`);
  console.log(`${'raw SQLite json_group_array'.padEnd(46)} p50 ${f(sqMed)} ms   min ${f(sqMin)} ms   ${(sqBytes / 1e6).toFixed(2)} MB`);

  const ratio = familiesSelect.p50 / pgMed;
  console.log('\nratios and goals (p50 over p50; best over best in brackets, less sensitive to other load):');
  console.log(`families select / PostgreSQL json_agg        ${ratio.toFixed(3)} [${(familiesSelect.min / pgMin).toFixed(3)}]  (goal <= 0.5: ${ratio <= 0.5 ? 'met' : 'NOT met'})`);
  console.log(`families select / raw SQLite                 ${(familiesSelect.p50 / sqMed).toFixed(3)} [${(familiesSelect.min / sqMin).toFixed(3)}]`);
  console.log(`simple selects per second                    ${rps.toFixed(0)}  (goal >= 2000: ${rps >= 2000 ? 'met' : 'NOT met'})`);
  console.log(`realtime p99                                 ${f(realtime.p99)} ms  (goal <= 20 ms: ${realtime.p99 <= 20 ? 'met' : 'NOT met'})`);

  server.child.kill('SIGTERM');
  await new Promise((r) => server.child.once('exit', r));
  process.exit(0);
}

if (!isMainThread) {
  // throughput worker: sequential simple selects for a fixed time
  const { base, anonKey, token, ids, seconds } = workerData;
  const request = makeRequester(base, anonKey);
  let n = 0, bad = 0;
  const end = performance.now() + seconds * 1000;
  while (performance.now() < end) {
    const id = ids[n % ids.length];
    const r = await request('GET', `/rest/v1/subscribers?select=*&id=eq.${id}`, { token });
    if (r.status !== 200) bad++;
    n++;
  }
  parentPort.postMessage({ n, bad });
} else {
  let server;
  process.on('exit', () => server?.child.kill('SIGKILL'));
  try {
    await main((s) => { server = s; });
  } catch (e) {
    console.error(e);
    process.exit(1);
  }
}

