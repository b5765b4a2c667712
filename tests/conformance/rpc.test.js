// The remote procedures: get_filtered_subscribers with its shared scenario
// table (the hosted SQL function runs the same table) and the caller checks,
// and get_ration_subscriber_entry as the official client calls it (its own
// shared table, compared byte for byte, is in tests/server).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startServer, newAgent, family, makeClient, expectPostgrestError } from './lib/harness.js';

const scenarios = JSON.parse(readFileSync(fileURLToPath(new URL('../scenarios/get_filtered_subscribers.json', import.meta.url)), 'utf8'));

let server;
before(async () => { server = await startServer(); });
after(async () => { await server?.stop(); });

async function makeRation(agent, keys) {
  const snapshot = Object.fromEntries(keys.map((k) => [k, { name: `مادة ${k}`, adultQuota: 1, childQuota: 0, unit: 'كيلو' }]));
  const r = await agent.client.from('rations').insert({ user_id: agent.id, rationNumber: '1', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05',
    itemQuantities: {}, items_snapshot: snapshot, subscribers_snapshot: [] }).select('id').single();
  assert.equal(r.error, null, JSON.stringify(r.error));
  return r.data.id;
}

const call = (agent, filter, rationId, userId = agent.id) =>
  agent.client.rpc('get_filtered_subscribers', { filter_option: filter, current_user_id: userId, p_ration_id: rationId });

test('shared scenario table', async (t) => {
  for (const s of scenarios) {
    await t.test(s.name, async () => {
      const agent = await newAgent(server, 'rpc');
      const keyOf = {};
      if (s.families.length) {
        const ins = await agent.client.from('subscribers')
          .insert(s.families.map((f) => family(agent.id, { headOfHouseholdName: f.name, status: f.status })))
          .select('id, headOfHouseholdName');
        assert.equal(ins.error, null, JSON.stringify(ins.error));
        ins.data.forEach((row, i) => { keyOf[row.id] = s.families[i].key; });
      }
      const idOf = Object.fromEntries(Object.entries(keyOf).map(([id, key]) => [key, id]));
      const ration = await makeRation(agent, s.snapshotItems);
      for (const d of s.deliveries) {
        const items = Object.fromEntries(d.items.map((k) => [k, d.bare ? true : { name: `مادة ${k}`, quotaUsed: 1, unit: 'كيلو' }]));
        const up = await agent.client.from('monthly_deliveries').upsert({ subscriber_id: idOf[d.family], ration_id: ration, yearMonth: '2024-05', deliveredItems: items },
          { onConflict: 'subscriber_id,ration_id' });
        assert.equal(up.error, null, JSON.stringify(up.error));
      }
      let asked = ration;
      if (s.otherAgentRation) asked = await makeRation(await newAgent(server, 'other'), s.snapshotItems);

      for (const option of ['delivered', 'not_delivered']) {
        const res = await call(agent, option, asked);
        assert.equal(res.error, null, `${option}: ${JSON.stringify(res.error)}`);
        assert.ok(Array.isArray(res.data));
        const keys = res.data.map((r) => keyOf[r.id]);
        assert.deepEqual(new Set(keys), new Set(s.expect[option]), option);
        assert.equal(keys.length, s.expect[option].length, `${option}: a family came back twice`);
        const namesBack = res.data.map((r) => r.headOfHouseholdName);
        assert.deepEqual(namesBack, [...namesBack].sort(), `${option}: not ordered by name`);
        for (const row of res.data) {
          assert.equal(row.user_id, agent.id);
          for (const col of ['status', 'familyMembers', 'debt_amount', 'createdAt', 'rationCardNumber']) assert.ok(col in row, col);
        }
      }
    });
  }
});

test('caller checks: current_user_id, filter_option, anonymous caller', async (t) => {
  const agent = await newAgent(server, 'rpc');
  const other = await newAgent(server, 'rpc');
  await agent.client.from('subscribers').insert(family(agent.id));
  const ration = await makeRation(agent, ['i1']);
  const cases = [
    ['another agent\'s id as current_user_id', () => call(other, 'not_delivered', ration, agent.id), 403, '42501',
      'current_user_id does not match the signed-in user'],
    ['an unknown id as current_user_id', () => call(agent, 'not_delivered', ration, '00000000-0000-0000-0000-000000000000'), 403, '42501',
      'current_user_id does not match the signed-in user'],
    ['an unknown filter_option', () => call(agent, 'everything', ration), 400, '22023',
      "filter_option must be 'delivered' or 'not_delivered'"],
    ['the public key alone', () => makeClient(server).rpc('get_filtered_subscribers', { filter_option: 'not_delivered', current_user_id: agent.id, p_ration_id: ration }), [401, 403]],
    ['an unknown procedure', () => agent.client.rpc('no_such_function', {}), 404],
  ];
  for (const [name, make, status, code, message] of cases) {
    await t.test(name, async () => {
      const res = await make();
      assert.ok(res.error, `accepted: ${JSON.stringify(res.data)}`);
      if (Array.isArray(status)) assert.ok(status.includes(res.status), String(res.status));
      else expectPostgrestError(res, status, code);
      if (message) assert.equal(res.error.message, message);
    });
  }
  // the rightful call still works and the other agent's own call sees nothing of the first agent
  const mine = await call(agent, 'not_delivered', ration);
  assert.equal(mine.data.length, 1);
  const theirs = await call(other, 'not_delivered', ration);
  assert.equal(theirs.error, null);
  assert.deepEqual(theirs.data, []);
});

test('get_ration_subscriber_entry: one family of the snapshot, or null', async () => {
  const agent = await newAgent(server, 'rpc');
  const entry = { id: 'f2', headOfHouseholdName: 'باسم', status: 'active', familyMembers: ['فرد 1'], debt_amount: 2.5 };
  const made = await agent.client.from('rations').insert({ user_id: agent.id, rationNumber: '1', rationDate: '2024-05-01T00:00:00.000',
    yearMonth: '2024-05', subscribers_snapshot: [{ id: 'f1', headOfHouseholdName: 'أحمد' }, entry] }).select('id').single();
  assert.equal(made.error, null, JSON.stringify(made.error));
  const ask = (subscriber) => agent.client.rpc('get_ration_subscriber_entry', { p_ration_id: made.data.id, p_subscriber_id: subscriber });

  const found = await ask('f2');
  assert.equal(found.error, null, JSON.stringify(found.error));
  assert.deepEqual(found.data, entry);
  assert.deepEqual(Object.keys(found.data), Object.keys(entry), 'keys in their stored order');
  const missing = await ask('f9');
  assert.equal(missing.error, null, JSON.stringify(missing.error));
  assert.equal(missing.data, null);
});
