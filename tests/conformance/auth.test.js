// Auth under /auth/v1 as GoTrue answers the official client.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, makeClient, uniqueEmail, goodPassword, newAgent, raw, readOutbox } from './lib/harness.js';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server?.stop(); });

function decodeJwt(token) {
  const [h, p] = token.split('.');
  return { header: JSON.parse(Buffer.from(h, 'base64url')), payload: JSON.parse(Buffer.from(p, 'base64url')) };
}

test('the public key is an anon JWT and the access token an HS256 authenticated JWT of one hour', async () => {
  assert.equal(decodeJwt(server.anonKey).payload.role, 'anon');
  const agent = await newAgent(server);
  const { header, payload } = decodeJwt(agent.token);
  assert.equal(header.alg, 'HS256');
  assert.equal(payload.sub, agent.id);
  assert.equal(payload.role, 'authenticated');
  assert.ok(Math.abs(payload.exp - payload.iat - 3600) <= 5 || Math.abs(payload.exp - Date.now() / 1000 - 3600) <= 60);
  assert.equal(agent.session.token_type, 'bearer');
  assert.equal(agent.session.expires_in, 3600);
  assert.equal(agent.user.email, agent.email);
});

test('sign-up without confirmation signs in at once; sign-in and getUser return the same user', async () => {
  const agent = await newAgent(server);
  const other = makeClient(server);
  const { data, error } = await other.auth.signInWithPassword({ email: agent.email, password: agent.password });
  assert.equal(error, null);
  assert.equal(data.user.id, agent.id);
  assert.ok(data.session.access_token && data.session.refresh_token);
  const me = await other.auth.getUser();
  assert.equal(me.error, null);
  assert.equal(me.data.user.id, agent.id);
  assert.equal(me.data.user.email, agent.email);
  // a profiles row is created with the account
  const profile = await other.from('profiles').select('id').eq('id', agent.id).maybeSingle();
  assert.equal(profile.error, null);
  assert.deepEqual(profile.data, { id: agent.id });
});

test('e-mail is matched without regard to case on sign-in', async () => {
  const agent = await newAgent(server);
  const { error } = await makeClient(server).auth.signInWithPassword({ email: agent.email.toUpperCase(), password: agent.password });
  assert.equal(error, null);
});

for (const c of [
  { name: 'wrong password', email: 'existing', password: 'not-the-password', status: 400, code: 'invalid_credentials', message: 'Invalid login credentials' },
  { name: 'unknown e-mail', email: 'unknown', password: goodPassword, status: 400, code: 'invalid_credentials', message: 'Invalid login credentials' },
]) {
  test(`sign-in refused: ${c.name}`, async () => {
    const agent = await newAgent(server);
    const email = c.email === 'existing' ? agent.email : uniqueEmail('nobody');
    const { data, error } = await makeClient(server).auth.signInWithPassword({ email, password: c.password });
    assert.equal(data.session, null);
    assert.equal(error?.name, 'AuthApiError');
    assert.equal(error.status, c.status);
    assert.equal(error.code, c.code);
    assert.equal(error.message, c.message);
  });
}

test('sign-up refusals carry GoTrue codes and texts', async (t) => {
  const existing = await newAgent(server);
  const cases = [
    { name: 'already registered', email: existing.email, password: goodPassword,
      status: 422, code: 'user_already_exists', message: /User already registered/ },
    { name: 'already registered, other case', email: existing.email.toUpperCase(), password: goodPassword,
      status: 422, code: 'user_already_exists', message: /User already registered/ },
    { name: 'password too short', email: uniqueEmail(), password: '12345',
      status: 422, code: 'weak_password', message: /Password should be at least 6 characters/, errorName: 'AuthWeakPasswordError' },
    { name: 'invalid e-mail', email: 'not-an-email', password: goodPassword,
      status: 400, codes: ['validation_failed', 'email_address_invalid'], message: /invalid/i },
    { name: 'empty e-mail', email: '', password: goodPassword, statuses: [400, 422] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { data, error } = await makeClient(server).auth.signUp({ email: c.email, password: c.password });
      assert.ok(error, `expected a refusal, got ${JSON.stringify(data)}`);
      assert.equal(data.session, null);
      if (c.status) assert.equal(error.status, c.status, error.message);
      if (c.statuses) assert.ok(c.statuses.includes(error.status), String(error.status));
      if (c.code) assert.equal(error.code, c.code);
      if (c.codes) assert.ok(c.codes.includes(error.code), String(error.code));
      if (c.message) assert.match(error.message, c.message);
      if (c.errorName) {
        assert.equal(error.name, c.errorName);
        assert.deepEqual(error.reasons, ['length']);
      }
    });
  }
});

test('refresh rotates the refresh token and refuses a rotated one', async () => {
  const agent = await newAgent(server);
  const first = agent.session.refresh_token;
  const r1 = await makeClient(server).auth.refreshSession({ refresh_token: first });
  assert.equal(r1.error, null);
  assert.equal(r1.data.user.id, agent.id);
  const second = r1.data.session.refresh_token;
  assert.notEqual(second, first);
  assert.ok(r1.data.session.access_token);

  const reuse = await makeClient(server).auth.refreshSession({ refresh_token: first });
  assert.ok(reuse.error, 'a rotated refresh token was accepted again');
  assert.equal(reuse.error.status, 400);
  assert.equal(reuse.data.session, null);

  const garbage = await makeClient(server).auth.refreshSession({ refresh_token: 'no-such-token' });
  assert.equal(garbage.error?.status, 400);

  // the reuse ended the session: its newer access token is refused too
  const c = makeClient(server, { token: r1.data.session.access_token });
  const me = await c.from('profiles').select('id');
  assert.equal(me.status, 401);
  assert.equal(me.error?.code, 'PGRST301');
});

test('logout answers 204 and revokes the refresh token', async () => {
  const agent = await newAgent(server);
  const refresh = agent.session.refresh_token;
  const res = await raw(server, 'POST', '/auth/v1/logout?scope=global', { token: agent.token });
  assert.equal(res.status, 204);
  const again = await makeClient(server).auth.refreshSession({ refresh_token: refresh });
  assert.ok(again.error, 'refresh token still valid after logout');
  assert.equal(again.error.status, 400);
  // through the client: the local session is dropped without error
  const other = await newAgent(server);
  const out = await other.client.auth.signOut();
  assert.equal(out.error, null);
  const { data } = await other.client.auth.getSession();
  assert.equal(data.session, null);
});

test('getUser with the anon key or a garbage token is refused', async () => {
  for (const token of [server.anonKey, 'garbage.token.value']) {
    const res = await raw(server, 'GET', '/auth/v1/user', { token });
    assert.ok(res.status === 401 || res.status === 403, `${res.status} ${res.text}`);
  }
});

test('every request needs the apikey header', async () => {
  const agent = await newAgent(server);
  for (const [method, path] of [['GET', '/auth/v1/user'], ['GET', '/rest/v1/items?select=*'], ['POST', '/auth/v1/token?grant_type=password']]) {
    const body = method === 'POST' ? JSON.stringify({ email: agent.email, password: agent.password }) : undefined;
    const res = await raw(server, method, path, { token: agent.token, apikey: false, body });
    assert.equal(res.status, 401, `${method} ${path}: ${res.status} ${res.text}`);
  }
});

test('sign-up with confirmation: no session, refused sign-in, outbox link confirms', async () => {
  const confirming = await startServer({ confirmEmail: true });
  try {
    const email = uniqueEmail('confirm');
    const client = makeClient(confirming);
    const su = await client.auth.signUp({ email, password: goodPassword });
    assert.equal(su.error, null);
    assert.equal(su.data.session, null);
    assert.equal(su.data.user.email, email);

    const early = await client.auth.signInWithPassword({ email, password: goodPassword });
    assert.equal(early.error?.status, 400);
    assert.equal(early.error.code, 'email_not_confirmed');
    assert.equal(early.error.message, 'Email not confirmed');

    const outbox = readOutbox(confirming);
    const links = [...outbox.matchAll(/https?:\/\/\S+/g)].map((m) => m[0]);
    assert.ok(links.length > 0, 'no confirmation link in the outbox');
    const link = links[links.length - 1];
    assert.ok(link.startsWith(confirming.url), link);
    const opened = await fetch(link, { redirect: 'manual' });
    assert.ok(opened.status < 400, `opening the link gave ${opened.status}`);

    const late = await client.auth.signInWithPassword({ email, password: goodPassword });
    assert.equal(late.error, null);
    assert.equal(late.data.user.id, su.data.user.id);

    // a forged confirmation link confirms nothing
    const other = uniqueEmail('confirm');
    await client.auth.signUp({ email: other, password: goodPassword });
    const forged = link.replace(/([?&]token=)[^&#]+/, '$1forged');
    if (forged !== link) await fetch(forged, { redirect: 'manual' });
    const still = await client.auth.signInWithPassword({ email: other, password: goodPassword });
    assert.equal(still.error?.code, 'email_not_confirmed');
  } finally {
    await confirming.stop();
  }
});
