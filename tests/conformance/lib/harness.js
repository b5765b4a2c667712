// Starts a real sunbulon-server for a test file and hands out clients of the
// official Supabase JS client bound to it.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { createInterface } from 'node:readline';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import assert from 'node:assert/strict';

const serverBinary = process.env.SUNBULON_SERVER;

// One server per test file: a fresh data folder and SQLite file, port 0.
export async function startServer({ confirmEmail = false, extraArgs = [] } = {}) {
  if (!serverBinary) throw new Error('SUNBULON_SERVER must name the sunbulon-server binary');
  const dir = mkdtempSync(join(tmpdir(), 'sunbulon-conf-'));
  const dataDir = join(dir, 'data');
  const dbPath = join(dir, 'backend.sqlite');
  mkdirSync(dataDir, { mode: 0o700 });
  const args = ['--database', dbPath, '--data-dir', dataDir, '--listen', '127.0.0.1', '--port', '0'];
  if (confirmEmail) args.push('--confirm-email');
  args.push(...extraArgs);
  const child = spawn(serverBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const lines = createInterface({ input: child.stdout });
  const firstTwo = await new Promise((resolve, reject) => {
    const got = [];
    const onExit = (code) => reject(new Error(`sunbulon-server exited (${code}) before it listened: ${stderr}`));
    child.once('exit', onExit);
    lines.on('line', (line) => {
      if (got.length < 2) got.push(line.trim());
      if (got.length === 2) { child.off('exit', onExit); resolve(got); }
    });
  });
  const [url, anonKey] = firstTwo;
  if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(url)) throw new Error(`unexpected first line: ${url}`);
  const server = {
    url, anonKey, dataDir, dbPath, child,
    get stderr() { return stderr; },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return server;
}

export function makeClient(server, { token, headers } = {}) {
  const h = { ...(headers ?? {}) };
  if (token) h.Authorization = `Bearer ${token}`;
  const client = createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
    global: { headers: h },
  });
  if (token) client.realtime.setAuth(token);
  return client;
}

export function uniqueEmail(tag = 'agent') {
  return `${tag}-${randomUUID().slice(0, 8)}@example.com`;
}

export const goodPassword = 'Sunbulon-Pass-2024';

// Signs up a fresh agent (accounts are confirmed at once by default) and
// returns a client carrying his session.
export async function newAgent(server, tag = 'agent') {
  const client = makeClient(server);
  const email = uniqueEmail(tag);
  const { data, error } = await client.auth.signUp({ email, password: goodPassword });
  if (error) throw new Error(`sign-up failed: ${error.status} ${error.message}`);
  if (!data.session) throw new Error('sign-up returned no session');
  return { client, email, password: goodPassword, user: data.user, id: data.user.id, session: data.session, token: data.session.access_token };
}

// Raw HTTP with the headers the official client sends, for what the client
// cannot express (malformed bodies, missing apikey, exact bytes).
export async function raw(server, method, path, { token, apikey = true, body, headers = {} } = {}) {
  const h = { ...headers };
  if (apikey) h.apikey = server.anonKey;
  h.Authorization = `Bearer ${token ?? server.anonKey}`;
  if (body !== undefined && !('Content-Type' in h)) h['Content-Type'] = 'application/json';
  const res = await fetch(server.url + path, { method, headers: h, body });
  const text = await res.text();
  let json;
  try { json = text ? JSON.parse(text) : undefined; } catch { json = undefined; }
  return { status: res.status, headers: res.headers, text, json };
}

// A family row as the family form writes it, with overrides.
export function family(userId, over = {}) {
  return {
    user_id: userId,
    headOfHouseholdName: 'عائلة',
    phone: '07700000000',
    rationCardNumber: '1000',
    familyMembers: [],
    status: 'active',
    notes: '',
    ...over,
  };
}

export function expectPostgrestError(res, status, code) {
  assert.ok(res.error, `expected an error, got data ${JSON.stringify(res.data)}`);
  assert.equal(res.status, status, JSON.stringify(res.error));
  for (const key of ['code', 'details', 'hint', 'message']) {
    assert.ok(key in res.error, `error body lacks "${key}": ${JSON.stringify(res.error)}`);
  }
  if (code) assert.equal(res.error.code, code, JSON.stringify(res.error));
}

export function readOutbox(server) {
  const files = readdirSync(server.dataDir).filter((f) => /outbox/i.test(f));
  return files.map((f) => readFileSync(join(server.dataDir, f), 'utf8')).join('\n');
}

export function waitFor(predicate, timeoutMs = 5000, what = 'condition') {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const tick = () => {
      let v;
      try { v = predicate(); } catch (e) { reject(e); return; }
      if (v) { resolve(v); return; }
      if (Date.now() - started > timeoutMs) { reject(new Error(`timed out waiting for ${what}`)); return; }
      setTimeout(tick, 10);
    };
    tick();
  });
}

// Joins a postgres_changes channel and resolves once the server confirmed it.
// Every payload the client hands out lands in `events`.
export async function subscribe(client, name, bindings) {
  const events = [];
  let channel = client.channel(name);
  for (const b of bindings) {
    channel = channel.on('postgres_changes', { schema: 'public', ...b }, (p) => events.push(p));
  }
  const statuses = [];
  const outcome = await new Promise((resolve) => {
    channel.subscribe((status, err) => {
      statuses.push(status);
      if (status === 'SUBSCRIBED') resolve({ ok: true });
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') resolve({ ok: false, status, err });
    }, 5000);
  });
  return { channel, events, statuses, ...outcome };
}
