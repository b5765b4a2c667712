// A second agent can neither read, change nor delete the first agent's rows,
// by any endpoint: REST, RPC, realtime; the public key alone reads nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, newAgent, family, makeClient, subscribe, waitFor } from './lib/harness.js';

let server, a, b, rowsA;

before(async () => {
  server = await startServer();
  a = await newAgent(server, 'owner');
  b = await newAgent(server, 'intruder');
  rowsA = await populate(a);
});
after(async () => {
  await b?.client.removeAllChannels();
  await server?.stop();
});

async function populate(agent) {
  const db = agent.client;
  const one = async (q) => { const r = await q.select('*').single(); assert.equal(r.error, null, JSON.stringify(r.error)); return r.data; };
  const contractor = await one(db.from('contractors').insert({ user_id: agent.id, name: 'مقاول' }));
  const subscriber = await one(db.from('subscribers').insert(family(agent.id, { contractor_id: contractor.id })));
  const item = await one(db.from('items').insert({ user_id: agent.id, name: 'رز', adultQuota: 1, childQuota: 0, unit: 'كيلو' }));
  const ration = await one(db.from('rations').insert({ user_id: agent.id, rationNumber: '1', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05',
    itemQuantities: { [item.id]: 10 }, items_snapshot: { [item.id]: { name: 'رز', adultQuota: 1, childQuota: 0, unit: 'كيلو' } }, subscribers_snapshot: [] }));
  const delivery = await one(db.from('monthly_deliveries').insert({ subscriber_id: subscriber.id, ration_id: ration.id, yearMonth: '2024-05',
    deliveredItems: { [item.id]: { name: 'رز', quotaUsed: 1, unit: 'كيلو' } } }));
  const profile = (await db.from('profiles').select('*').eq('id', agent.id).single()).data;
  return { contractors: contractor, subscribers: subscriber, items: item, rations: ration, monthly_deliveries: delivery, profiles: profile };
}

// The owner's view of every row, to compare after each attempt.
async function snapshotOfA() {
  const out = {};
  for (const [table, row] of Object.entries(rowsA)) {
    const key = table === 'monthly_deliveries' ? ['subscriber_id', row.subscriber_id] : ['id', row.id];
    const r = await a.client.from(table).select('*').eq(...key);
    assert.equal(r.error, null);
    out[table] = r.data;
  }
  return out;
}

const keyOf = (table) => (table === 'monthly_deliveries' ? ['subscriber_id', rowsA.monthly_deliveries.subscriber_id] : ['id', rowsA[table].id]);

test('reads: the other agent and the public key see none of the owner\'s rows', async (t) => {
  const anon = makeClient(server);
  for (const table of Object.keys(rowsA)) {
    await t.test(table, async () => {
      for (const [who, client] of [['other agent', b.client], ['public key', anon]]) {
        const byKey = await client.from(table).select('*').eq(...keyOf(table));
        assert.ok(byKey.error ? [401, 403].includes(byKey.status) : byKey.data.length === 0, `${who} read ${table} by key`);
        const all = await client.from(table).select('*');
        const leaked = all.error ? [] : all.data.filter((r) => JSON.stringify(r).includes(rowsA[table].id ?? rowsA[table].subscriber_id));
        assert.deepEqual(leaked, [], `${who} read ${table} unfiltered`);
        const viaOr = await client.from(table).select('*').or(`${keyOf(table)[0]}.eq.${keyOf(table)[1]},${keyOf(table)[0]}.neq.x`);
        const leakedOr = viaOr.error ? [] : viaOr.data.filter((r) => JSON.stringify(r).includes(rowsA[table].id ?? rowsA[table].subscriber_id));
        assert.deepEqual(leakedOr, [], `${who} read ${table} through or`);
      }
    });
  }
  const single = await b.client.from('subscribers').select('*').eq('id', rowsA.subscribers.id).single();
  assert.equal(single.status, 406);
  const notesAnon = await anon.from('notifications').select('*');
  assert.ok(notesAnon.error || notesAnon.data.length === 0);
  const notesAgent = await b.client.from('notifications').select('*');
  assert.equal(notesAgent.error, null);
});

test('writes: the other agent changes and deletes nothing of the owner\'s', async (t) => {
  const before = await snapshotOfA();
  const patch = {
    contractors: { name: 'مسروق' }, subscribers: { status: 'inactive', debt_amount: 99 }, items: { adultQuota: 99 },
    rations: { itemQuantities: {} }, monthly_deliveries: { deliveredItems: {} }, profiles: { full_name: 'مسروق' },
  };
  for (const table of Object.keys(rowsA)) {
    await t.test(table, async () => {
      await b.client.from(table).update(patch[table]).eq(...keyOf(table));
      await b.client.from(table).update(patch[table]).neq(keyOf(table)[0], 'x');
      await b.client.from(table).delete().eq(...keyOf(table));
      await b.client.from(table).delete().or(`${keyOf(table)[0]}.eq.${keyOf(table)[1]},${keyOf(table)[0]}.eq.00000000-0000-0000-0000-000000000000`);
      await makeClient(server).from(table).delete().eq(...keyOf(table));
    });
  }
  assert.deepEqual(await snapshotOfA(), before);
});

test('writes: no row can be created for, or moved to, the owner', async (t) => {
  const mine = await populate(b);
  const cases = [
    ['insert a family for the owner', () => b.client.from('subscribers').insert(family(a.id))],
    ['insert an item for the owner', () => b.client.from('items').insert({ user_id: a.id, name: 'x', adultQuota: 1, childQuota: 0, unit: 'u' })],
    ['insert a contractor for the owner', () => b.client.from('contractors').insert({ user_id: a.id, name: 'x' })],
    ['insert a ration for the owner', () => b.client.from('rations').insert({ user_id: a.id, rationNumber: 'x', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05' })],
    ['move an own family to the owner', () => b.client.from('subscribers').update({ user_id: a.id }).eq('id', mine.subscribers.id)],
    ['move an own item to the owner', () => b.client.from('items').update({ user_id: a.id }).eq('id', mine.items.id)],
    ['take over the owner\'s profile id', () => b.client.from('profiles').update({ id: a.id }).eq('id', b.id)],
    ['upsert over the owner\'s profile', () => b.client.from('profiles').upsert({ id: a.id, full_name: 'مسروق' })],
    ['upsert over the owner\'s family by id', () => b.client.from('subscribers').upsert({ ...family(b.id), id: rowsA.subscribers.id })],
    ['deliver the owner\'s ration to the owner\'s family', () => b.client.from('monthly_deliveries').insert({ subscriber_id: rowsA.subscribers.id, ration_id: rowsA.rations.id, yearMonth: '2024-05', deliveredItems: {} })],
    ['deliver an own ration to the owner\'s family', () => b.client.from('monthly_deliveries').insert({ subscriber_id: rowsA.subscribers.id, ration_id: mine.rations.id, yearMonth: '2024-05', deliveredItems: {} })],
    ['deliver the owner\'s ration to an own family', () => b.client.from('monthly_deliveries').insert({ subscriber_id: mine.subscribers.id, ration_id: rowsA.rations.id, yearMonth: '2024-05', deliveredItems: {} })],
    ['upsert over the owner\'s delivery', () => b.client.from('monthly_deliveries').upsert({ subscriber_id: rowsA.subscribers.id, ration_id: rowsA.rations.id, yearMonth: '2024-05', deliveredItems: {} }, { onConflict: 'subscriber_id,ration_id' })],
    ['point an own delivery at the owner\'s ration', () => b.client.from('monthly_deliveries').update({ ration_id: rowsA.rations.id }).eq('subscriber_id', mine.subscribers.id)],
    ['public key inserts a family', () => makeClient(server).from('subscribers').insert(family(a.id))],
  ];
  const before = await snapshotOfA();
  for (const [name, make] of cases) {
    await t.test(name, async () => {
      const res = await make();
      assert.ok(res.error, `accepted: ${res.status}`);
      assert.ok([401, 403, 404, 409].includes(res.status), `${res.status} ${JSON.stringify(res.error)}`);
    });
  }
  assert.deepEqual(await snapshotOfA(), before);
  const ownerFamilies = await a.client.from('subscribers').select('id');
  assert.deepEqual(ownerFamilies.data.map((r) => r.id), [rowsA.subscribers.id]);
  const ownerDeliveries = await a.client.from('monthly_deliveries').select('subscriber_id, ration_id');
  assert.deepEqual(ownerDeliveries.data, [{ subscriber_id: rowsA.subscribers.id, ration_id: rowsA.rations.id }]);
});

test('RPC: the other agent learns nothing of the owner\'s ration', async () => {
  for (const option of ['delivered', 'not_delivered']) {
    const res = await b.client.rpc('get_filtered_subscribers', { filter_option: option, current_user_id: b.id, p_ration_id: rowsA.rations.id });
    assert.equal(res.error, null);
    assert.deepEqual(res.data, [], option);
  }
  const owner = await a.client.rpc('get_filtered_subscribers', { filter_option: 'delivered', current_user_id: a.id, p_ration_id: rowsA.rations.id });
  assert.deepEqual(owner.data.map((r) => r.id), [rowsA.subscribers.id]);
});

test('realtime: the other agent receives no change of the owner\'s rows, whatever the filter', async () => {
  const spies = [];
  for (const table of ['items', 'subscribers', 'contractors', 'rations', 'monthly_deliveries', 'profiles']) {
    spies.push(await subscribe(b.client, `spy-${table}`, [{ event: '*', table }]));
  }
  spies.push(await subscribe(b.client, 'spy-filter-owner', [{ event: '*', table: 'items', filter: `user_id=eq.${a.id}` }]));
  spies.push(await subscribe(b.client, 'spy-filter-id', [{ event: '*', table: 'subscribers', filter: `id=eq.${rowsA.subscribers.id}` }]));
  const mine = await subscribe(b.client, 'mine', [{ event: '*', table: 'items', filter: `user_id=eq.${b.id}` }]);
  assert.ok(mine.ok);
  const anon = makeClient(server);
  const anonSpy = await subscribe(anon, 'anon-spy', [{ event: '*', table: 'items' }]);

  const db = a.client;
  const item = await db.from('items').insert({ user_id: a.id, name: 'سري', adultQuota: 1, childQuota: 0, unit: 'u' }).select('id').single();
  await db.from('items').update({ name: 'سري جدا' }).eq('id', item.data.id);
  await db.from('items').delete().eq('id', item.data.id);
  await db.from('subscribers').update({ notes: 'سري' }).eq('id', rowsA.subscribers.id);
  await db.from('contractors').update({ name: 'سري' }).eq('id', rowsA.contractors.id);
  await db.from('rations').update({ rationNumber: 'سري' }).eq('id', rowsA.rations.id);
  await db.from('monthly_deliveries').update({ yearMonth: '2024-06' }).eq('subscriber_id', rowsA.subscribers.id);
  await db.from('profiles').update({ full_name: 'سري' }).eq('id', a.id);
  await db.from('contractors').delete().eq('id', rowsA.contractors.id);

  // the other agent's own write is the marker: everything before it has been sent
  await b.client.from('items').insert({ user_id: b.id, name: 'علامة', adultQuota: 1, childQuota: 0, unit: 'u' });
  await waitFor(() => mine.events.length >= 1, 5000, 'the marker');
  await new Promise((r) => setTimeout(r, 100));
  const itemsSpy = spies[0];
  assert.deepEqual(itemsSpy.events.map((e) => e.new.name), ['علامة'], 'unfiltered items channel');
  for (const spy of spies.slice(1)) {
    assert.deepEqual(spy.events, [], `channel ${spy.channel.subTopic}`);
  }
  assert.deepEqual(anonSpy.events, [], 'public-key channel');
  await anon.removeAllChannels();
});

test('what the API writes for nobody: notifications, and deleting a profile', async (t) => {
  const cases = [
    ['insert a notification', () => b.client.from('notifications').insert({ title: 't', message: 'm' })],
    ['change notifications', () => b.client.from('notifications').update({ title: 't' }).neq('id', 'x')],
    ['delete notifications', () => b.client.from('notifications').delete().neq('id', 'x')],
    ['delete the own profile', () => b.client.from('profiles').delete().eq('id', b.id)],
  ];
  for (const [name, make] of cases) {
    await t.test(name, async () => {
      const res = await make();
      assert.ok(res.error, `accepted: ${res.status}`);
      assert.ok([401, 403].includes(res.status), `${res.status} ${JSON.stringify(res.error)}`);
    });
  }
  const own = await b.client.from('profiles').select('id');
  assert.deepEqual(own.data, [{ id: b.id }]);
});
