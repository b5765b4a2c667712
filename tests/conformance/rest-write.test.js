// Writing through /rest/v1: insert, update, delete, upsert, and bad input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, newAgent, family, raw, expectPostgrestError } from './lib/harness.js';

let server, agent;
before(async () => { server = await startServer(); agent = await newAgent(server); });
after(async () => { await server?.stop(); });

const item = (over = {}) => ({ user_id: agent.id, name: 'طحين', adultQuota: 9, childQuota: 4.5, unit: 'كيلو', ...over });

async function newRation(db = agent.client, owner = agent) {
  const r = await db.from('rations').insert({ user_id: owner.id, rationNumber: '7', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05',
    itemQuantities: {}, items_snapshot: {}, subscribers_snapshot: [] }).select('id').single();
  assert.equal(r.error, null, JSON.stringify(r.error));
  return r.data.id;
}

test('insert one row: minimal answers 201 with no body, representation returns the asked columns', async () => {
  const minimal = await agent.client.from('items').insert(item({ name: 'رز' }));
  assert.equal(minimal.error, null, JSON.stringify(minimal.error));
  assert.equal(minimal.status, 201);
  assert.equal(minimal.data, null);

  const rep = await agent.client.from('items').insert(item({ name: 'سكر' })).select('id, name, created_at');
  assert.equal(rep.error, null);
  assert.equal(rep.status, 201);
  assert.equal(rep.data.length, 1);
  assert.deepEqual(Object.keys(rep.data[0]), ['id', 'name', 'created_at']);
  assert.equal(rep.data[0].name, 'سكر');

  const all = await agent.client.from('items').select('name, adultQuota, childQuota').in('name', ['رز', 'سكر']).order('name');
  assert.deepEqual(all.data, [{ name: 'رز', adultQuota: 9, childQuota: 4.5 }, { name: 'سكر', adultQuota: 9, childQuota: 4.5 }]);
});

test('insert many rows at once, with differing keys defaulting to null', async () => {
  const res = await agent.client.from('subscribers')
    .insert([family(agent.id, { headOfHouseholdName: 'م1', notes: 'x' }), { user_id: agent.id, headOfHouseholdName: 'م2', status: 'active' }])
    .select('id, headOfHouseholdName, notes');
  assert.equal(res.error, null, JSON.stringify(res.error));
  assert.equal(res.status, 201);
  assert.deepEqual(res.data.map((r) => [r.headOfHouseholdName, r.notes]), [['م1', 'x'], ['م2', null]]);
  assert.notEqual(res.data[0].id, res.data[1].id);
});

test('JSON columns keep key order and integer/decimal forms byte for byte', async () => {
  const body = '{"user_id":"' + agent.id + '","rationNumber":"9","rationDate":"2024-05-01T00:00:00.000","yearMonth":"2024-05",' +
    '"itemQuantities":{"z":50.0,"a":1,"m":2.50,"e":1e3},' +
    '"items_snapshot":{"k2":{"name":"رز","adultQuota":1.0,"childQuota":0,"unit":"كيلو"},"k1":{"name":"سكر","adultQuota":2,"childQuota":0.5,"unit":"كيلو"}},' +
    '"subscribers_snapshot":[{"id":"s","familyMembers":["فرد 1"],"status":"active"}]}';
  const ins = await raw(server, 'POST', '/rest/v1/rations?select=id', { token: agent.token, body, headers: { Prefer: 'return=representation' } });
  assert.equal(ins.status, 201, ins.text);
  const id = ins.json[0].id;
  const got = await raw(server, 'GET', `/rest/v1/rations?select=itemQuantities,items_snapshot,subscribers_snapshot&id=eq.${id}`, { token: agent.token });
  assert.equal(got.status, 200);
  const compact = got.text.replace(/\s+(?=(?:[^"]*"[^"]*")*[^"]*$)/g, '');
  assert.ok(compact.includes('"itemQuantities":{"z":50.0,"a":1,"m":2.50,"e":1e3}'), got.text);
  assert.ok(compact.includes('"items_snapshot":{"k2":{"name":"رز","adultQuota":1.0,"childQuota":0,"unit":"كيلو"},"k1":{"name":"سكر","adultQuota":2,"childQuota":0.5,"unit":"كيلو"}}'), got.text);
  assert.ok(compact.includes('"subscribers_snapshot":[{"id":"s","familyMembers":["فرد 1"],"status":"active"}]'), got.text);
});

test('update and delete with filters change only the matching rows', async () => {
  const ins = await agent.client.from('subscribers').insert([
    family(agent.id, { headOfHouseholdName: 'ت1' }), family(agent.id, { headOfHouseholdName: 'ت2' }), family(agent.id, { headOfHouseholdName: 'ت3' }),
  ]).select('id');
  const [a, b, c] = ins.data.map((r) => r.id);

  const up = await agent.client.from('subscribers').update({ status: 'suspended', debt_amount: 75.25 }).in('id', [a, b]);
  assert.equal(up.error, null, JSON.stringify(up.error));
  assert.equal(up.status, 204);
  const upRep = await agent.client.from('subscribers').update({ debt_notes: 'دين' }).eq('id', c).select('id, debt_notes');
  assert.deepEqual(upRep.data, [{ id: c, debt_notes: 'دين' }]);
  const after1 = await agent.client.from('subscribers').select('id, status, debt_amount').in('id', [a, b, c]).order('headOfHouseholdName');
  assert.deepEqual(after1.data, [{ id: a, status: 'suspended', debt_amount: 75.25 }, { id: b, status: 'suspended', debt_amount: 75.25 },
    { id: c, status: 'active', debt_amount: after1.data[2].debt_amount }]);
  assert.notEqual(after1.data[2].debt_amount, 75.25);

  const del = await agent.client.from('subscribers').delete().eq('id', a).eq('status', 'suspended');
  assert.equal(del.error, null);
  assert.equal(del.status, 204);
  const left = await agent.client.from('subscribers').select('id').in('id', [a, b, c]);
  assert.deepEqual(new Set(left.data.map((r) => r.id)), new Set([b, c]));
});

test('update and delete without any filter are refused and change nothing', async () => {
  const before = await agent.client.from('items').insert(item({ name: 'زيت' })).select('id, name');
  const cases = [
    ['update', (db) => db.from('items').update({ name: 'كل شيء' })],
    ['delete', (db) => db.from('items').delete()],
  ];
  for (const [name, make] of cases) {
    const res = await make(agent.client);
    assert.ok(res.error, `${name} without filter was accepted`);
    assert.ok(res.status >= 400 && res.status < 500, `${name}: ${res.status}`);
  }
  const now = await agent.client.from('items').select('id, name').eq('id', before.data[0].id);
  assert.deepEqual(now.data, before.data);
});

test('deleting a contractor unlinks its families', async () => {
  const con = await agent.client.from('contractors').insert({ user_id: agent.id, name: 'مقاول' }).select('id').single();
  const fam = await agent.client.from('subscribers').insert(family(agent.id, { headOfHouseholdName: 'مرتبطة' })).select('id').single();
  const link = await agent.client.from('subscribers').update({ contractor_id: con.data.id }).eq('id', fam.data.id);
  assert.equal(link.error, null);
  const del = await agent.client.from('contractors').delete().eq('id', con.data.id);
  assert.equal(del.error, null);
  const row = await agent.client.from('subscribers').select('id, contractor_id').eq('id', fam.data.id).single();
  assert.deepEqual(row.data, { id: fam.data.id, contractor_id: null });
});

test('delivery upsert merges on (subscriber_id, ration_id) and keeps created_at', async () => {
  const ration = await newRation();
  const fams = await agent.client.from('subscribers').insert([family(agent.id, { headOfHouseholdName: 'و1' }), family(agent.id, { headOfHouseholdName: 'و2' })]).select('id');
  const [s1, s2] = fams.data.map((r) => r.id);
  const row = (s, items) => ({ subscriber_id: s, ration_id: ration, yearMonth: '2024-05', deliveredItems: items });
  const first = await agent.client.from('monthly_deliveries').upsert(row(s1, { i1: { name: 'رز', quotaUsed: 1, unit: 'كيلو' } }), { onConflict: 'subscriber_id,ration_id' });
  assert.equal(first.error, null, JSON.stringify(first.error));
  const created = (await agent.client.from('monthly_deliveries').select('created_at').eq('subscriber_id', s1).single()).data.created_at;

  // the many-row form, with on_conflict holding a blank as the client sends it
  const second = await agent.client.from('monthly_deliveries').upsert([
    row(s1, { i1: { name: 'رز', quotaUsed: 1, unit: 'كيلو' }, i2: true }),
    row(s2, { i2: true }),
  ], { onConflict: 'subscriber_id, ration_id' }).select('subscriber_id, deliveredItems');
  assert.equal(second.error, null, JSON.stringify(second.error));
  assert.equal(second.data.length, 2);

  const rows = await agent.client.from('monthly_deliveries').select('subscriber_id, deliveredItems, created_at').eq('ration_id', ration).in('subscriber_id', [s1, s2]);
  assert.equal(rows.data.length, 2);
  const r1 = rows.data.find((r) => r.subscriber_id === s1);
  assert.deepEqual(r1.deliveredItems, { i1: { name: 'رز', quotaUsed: 1, unit: 'كيلو' }, i2: true });
  assert.equal(r1.created_at, created);

  // a plain insert of the same pair violates the unique key
  const dup = await agent.client.from('monthly_deliveries').insert(row(s1, {}));
  expectPostgrestError(dup, 409, '23505');

  // cancelling deletes the pair's row only
  const cancel = await agent.client.from('monthly_deliveries').delete().eq('ration_id', ration).eq('subscriber_id', s1);
  assert.equal(cancel.error, null);
  const left = await agent.client.from('monthly_deliveries').select('subscriber_id').eq('ration_id', ration);
  assert.deepEqual(left.data, [{ subscriber_id: s2 }]);
});

test('bad writes are refused in the PostgREST shape and change nothing', async (t) => {
  await agent.client.from('items').insert(item());
  const countItems = async () => (await agent.client.from('items').select('id')).data.length;
  const itemsBefore = await countItems();
  const cases = [
    ['malformed JSON', () => raw(server, 'POST', '/rest/v1/items', { token: agent.token, body: '{"name": "x",' }), 400],
    ['JSON that is not an object or array', () => raw(server, 'POST', '/rest/v1/items', { token: agent.token, body: '42' }), 400],
    ['unknown column', () => agent.client.from('items').insert(item({ nope: 1 })), 400],
    ['unknown table', () => agent.client.from('no_such_table').insert({ a: 1 }), 404],
    ['text where a number belongs', () => agent.client.from('items').insert(item({ adultQuota: 'كثير' })), 400],
    ['many rows, one bad: none is stored', () => agent.client.from('items').insert([item({ name: 'جيد' }), item({ adultQuota: 'كثير' })]), 400],
    ['text where a number belongs, in an update', () => agent.client.from('items').update({ adultQuota: 'كثير' }).eq('name', 'طحين'), 400],
    ['unknown column in update', () => agent.client.from('items').update({ nope: 1 }).eq('name', 'طحين'), 400],
    ['upsert on a column set that is not unique', () => agent.client.from('monthly_deliveries').upsert({ subscriber_id: 'x', ration_id: 'y', yearMonth: '2024-05', deliveredItems: {} }, { onConflict: 'yearMonth' }), 400],
  ];
  for (const [name, make, status] of cases) {
    await t.test(name, async () => {
      const res = await make();
      if ('json' in res) {
        assert.equal(res.status, status, res.text);
        for (const key of ['code', 'details', 'hint', 'message']) assert.ok(key in res.json, res.text);
      } else {
        expectPostgrestError(res, status);
      }
    });
  }
  assert.equal(await countItems(), itemsBefore);
});

test('an oversize body is refused with 413', async () => {
  const huge = JSON.stringify(item({ name: 'x'.repeat(40 * 1024 * 1024) }));
  let status;
  try {
    status = (await raw(server, 'POST', '/rest/v1/items', { token: agent.token, body: huge })).status;
  } catch (e) {
    status = 'connection closed';
  }
  assert.equal(status, 413);
  const alive = await agent.client.from('items').select('id').limit(1);
  assert.equal(alive.error, null);
});
