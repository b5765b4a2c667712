// The edge function delete-user under /functions/v1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, newAgent, makeClient, family } from './lib/harness.js';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server?.stop(); });

async function populate(agent) {
  const db = agent.client;
  const con = await db.from('contractors').insert({ user_id: agent.id, name: 'م' }).select('id').single();
  const fam = await db.from('subscribers').insert(family(agent.id, { contractor_id: con.data.id })).select('id').single();
  await db.from('items').insert({ user_id: agent.id, name: 'رز', adultQuota: 1, childQuota: 0, unit: 'كيلو' });
  const ration = await db.from('rations').insert({ user_id: agent.id, rationNumber: '1', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05',
    itemQuantities: {}, items_snapshot: {}, subscribers_snapshot: [] }).select('id').single();
  const del = await db.from('monthly_deliveries').insert({ subscriber_id: fam.data.id, ration_id: ration.data.id, yearMonth: '2024-05', deliveredItems: {} });
  assert.equal(del.error, null, JSON.stringify(del.error));
}

async function counts(db) {
  const out = {};
  for (const t of ['subscribers', 'items', 'rations', 'monthly_deliveries', 'contractors', 'profiles']) {
    const r = await db.from(t).select('*');
    assert.equal(r.error, null, `${t}: ${JSON.stringify(r.error)}`);
    out[t] = r.data.length;
  }
  return out;
}

test('delete-user deletes the caller\'s account and every row of his, and nobody else\'s', async () => {
  const victim = await newAgent(server, 'leaving');
  const bystander = await newAgent(server, 'staying');
  await populate(victim);
  await populate(bystander);
  const bystanderBefore = await counts(bystander.client);

  const { data, error, response } = await victim.client.functions.invoke('delete-user', { method: 'POST' });
  assert.equal(error, null, error && `${error.message} ${await error.context?.text?.()}`);
  assert.ok(response.status >= 200 && response.status < 300);
  assert.notEqual(data, undefined);

  const signIn = await makeClient(server).auth.signInWithPassword({ email: victim.email, password: victim.password });
  assert.equal(signIn.error?.code, 'invalid_credentials');
  const refresh = await makeClient(server).auth.refreshSession({ refresh_token: victim.session.refresh_token });
  assert.ok(refresh.error, 'refresh token of a deleted account still works');

  // the e-mail can be registered again, and the new account starts empty
  const again = await makeClient(server).auth.signUp({ email: victim.email, password: victim.password });
  assert.equal(again.error, null, JSON.stringify(again.error));
  const fresh = makeClient(server, { token: again.data.session.access_token });
  assert.deepEqual(await counts(fresh), { subscribers: 0, items: 0, rations: 0, monthly_deliveries: 0, contractors: 0, profiles: 1 });

  assert.deepEqual(await counts(bystander.client), bystanderBefore);
});

test('the access token of a deleted account stores nothing more', async () => {
  const gone = await newAgent(server, 'gone');
  const del = await gone.client.functions.invoke('delete-user', { method: 'POST' });
  assert.equal(del.error, null);
  const stale = makeClient(server, { token: gone.token });
  const writes = [
    ['family', () => stale.from('subscribers').insert(family(gone.id))],
    ['item', () => stale.from('items').insert({ user_id: gone.id, name: 'رز', adultQuota: 1, childQuota: 0, unit: 'كيلو' })],
    ['contractor', () => stale.from('contractors').insert({ user_id: gone.id, name: 'م' })],
    ['profile', () => stale.from('profiles').insert({ id: gone.id, full_name: 'م' })],
  ];
  for (const [name, make] of writes) {
    const res = await make();
    assert.ok(res.error, `a ${name} was stored for a deleted account (${res.status})`);
    assert.ok(res.status >= 400 && res.status < 500, `${name}: ${res.status}`);
  }
  // its session went with the account: reads are refused as well
  for (const t of ['subscribers', 'items', 'rations', 'monthly_deliveries', 'contractors', 'profiles']) {
    const r = await stale.from(t).select('*');
    assert.equal(r.status, 401, `${t}: ${r.status}`);
  }
});

test('delete-user without a signed-in agent fails with JSON details and deletes nothing', async () => {
  const agent = await newAgent(server);
  for (const client of [makeClient(server), makeClient(server, { token: 'not.a.jwt' })]) {
    const { data, error } = await client.functions.invoke('delete-user', { method: 'POST' });
    assert.equal(data, null);
    assert.equal(error?.name, 'FunctionsHttpError');
    assert.ok([401, 403].includes(error.context.status), String(error.context.status));
    const body = await error.context.json();
    assert.equal(typeof body, 'object');
  }
  const still = await makeClient(server).auth.signInWithPassword({ email: agent.email, password: agent.password });
  assert.equal(still.error, null);
});

test('an unknown function is a non-2xx answer', async () => {
  const agent = await newAgent(server);
  const { error } = await agent.client.functions.invoke('no-such-function', { method: 'POST' });
  assert.equal(error?.name, 'FunctionsHttpError');
  assert.equal(error.context.status, 404);
});
