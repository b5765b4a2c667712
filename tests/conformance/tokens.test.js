// Bad, expired and forged tokens get 401 on every endpoint and change nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, newAgent, family, makeClient, raw, subscribe } from './lib/harness.js';

let server, victim;
before(async () => {
  server = await startServer();
  victim = await newAgent(server, 'victim');
  await victim.client.from('subscribers').insert(family(victim.id));
});
after(async () => { await server?.stop(); });

const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
function sign(header, payload, key) {
  const head = `${b64(header)}.${b64(payload)}`;
  return `${head}.${createHmac('sha256', key).update(head).digest('base64url')}`;
}

// The per-install secret lives in the data folder, readable by the owner only.
function installSecret() {
  for (const f of readdirSync(server.dataDir)) {
    const p = join(server.dataDir, f);
    if (!statSync(p).isFile() || !/secret|jwt/i.test(f)) continue;
    return { path: p, bytes: readFileSync(p) };
  }
  return null;
}

function claims(over = {}) {
  const now = Math.floor(Date.now() / 1000);
  return { aud: 'authenticated', sub: victim.id, role: 'authenticated', email: victim.email, iat: now, exp: now + 3600, ...over };
}

function forgedTokens() {
  const [h, , sig] = victim.token.split('.');
  const header = JSON.parse(Buffer.from(h, 'base64url'));
  const list = [
    ['alg none', `${b64({ alg: 'none', typ: 'JWT' })}.${b64(claims())}.`],
    ['alg none, no signature part', `${b64({ alg: 'none', typ: 'JWT' })}.${b64(claims())}`],
    ['another secret', sign({ alg: 'HS256', typ: 'JWT' }, claims(), 'another-secret-of-32-bytes-length!')],
    ['the public key\'s text as secret', sign({ alg: 'HS256', typ: 'JWT' }, claims(), server.anonKey)],
    ['real signature over a changed payload', `${h}.${b64(claims({ sub: '00000000-0000-0000-0000-000000000000' }))}.${sig}`],
    ['HS512 header on a real signature', `${b64({ ...header, alg: 'HS512' })}.${victim.token.split('.')[1]}.${sig}`],
    ['truncated signature', victim.token.slice(0, -4)],
    ['not a JWT', 'garbage'],
  ];
  const secret = installSecret();
  if (secret) {
    const now = Math.floor(Date.now() / 1000);
    const key = secret.bytes.length === 32 ? secret.bytes : secret.bytes.toString('utf8').trim();
    list.push(['expired, right secret', sign({ alg: 'HS256', typ: 'JWT' }, claims({ iat: now - 7200, exp: now - 3600 }), key)]);
  }
  return list;
}

test('the install secret is readable by its owner only', () => {
  const secret = installSecret();
  assert.ok(secret, 'no secret file in the data folder');
  assert.equal(statSync(secret.path).mode & 0o077, 0, 'secret readable by others');
});

test('forged tokens get 401 on REST, RPC, the function and auth', async (t) => {
  for (const [name, token] of forgedTokens()) {
    await t.test(name, async () => {
      const c = makeClient(server, { token });
      const sel = await c.from('subscribers').select('*');
      assert.equal(sel.status, 401, `select: ${JSON.stringify(sel)}`);
      for (const key of ['code', 'details', 'hint', 'message']) assert.ok(key in sel.error, JSON.stringify(sel.error));
      const ins = await c.from('subscribers').insert(family(victim.id, { headOfHouseholdName: 'مزور' }));
      assert.equal(ins.status, 401, 'insert');
      const upd = await c.from('subscribers').update({ status: 'inactive' }).eq('user_id', victim.id);
      assert.equal(upd.status, 401, 'update');
      const rpc = await c.rpc('get_filtered_subscribers', { filter_option: 'not_delivered', current_user_id: victim.id, p_ration_id: 'x' });
      assert.equal(rpc.status, 401, 'rpc');
      const fn = await c.functions.invoke('delete-user', { method: 'POST' });
      assert.equal(fn.error?.context?.status, 401, 'delete-user');
      const user = await raw(server, 'GET', '/auth/v1/user', { token });
      assert.ok([401, 403].includes(user.status), `auth user: ${user.status}`);
      const logout = await raw(server, 'POST', '/auth/v1/logout', { token });
      assert.ok([401, 403].includes(logout.status), `logout: ${logout.status}`);
    });
  }
  const rows = await victim.client.from('subscribers').select('headOfHouseholdName, status');
  assert.deepEqual(rows.data, [{ headOfHouseholdName: 'عائلة', status: 'active' }]);
  const me = await victim.client.auth.getUser();
  assert.equal(me.error, null, 'the victim was signed out or deleted');
});

test('forged tokens cannot join a realtime channel', async (t) => {
  for (const [name, token] of forgedTokens()) {
    await t.test(name, async () => {
      const c = makeClient(server, { token });
      const ch = await subscribe(c, 'forged', [{ event: '*', table: 'subscribers', filter: `user_id=eq.${victim.id}` }]);
      await c.removeAllChannels();
      assert.equal(ch.ok, false, 'joined with a forged token');
      assert.equal(ch.status, 'CHANNEL_ERROR');
    });
  }
});
