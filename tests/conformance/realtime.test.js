// Realtime under /realtime/v1/websocket: the Phoenix channel protocol as the
// official client speaks it, with postgres_changes for INSERT, UPDATE, DELETE.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { startServer, newAgent, family, subscribe, waitFor } from './lib/harness.js';

let server, agent;
before(async () => { server = await startServer(); agent = await newAgent(server, 'live'); });
after(async () => {
  await agent?.client.removeAllChannels();
  await server?.stop();
});

const item = (over = {}) => ({ user_id: agent.id, name: 'طحين', adultQuota: 9, childQuota: 4.5, unit: 'كيلو', ...over });

test('INSERT, UPDATE and DELETE reach a filtered channel with record, old record and commit time', async () => {
  const all = await subscribe(agent.client, 'items-changes', [{ event: '*', table: 'items', filter: `user_id=eq.${agent.id}` }]);
  assert.ok(all.ok, `join failed: ${all.status} ${all.err}`);
  const onlyDeletes = await subscribe(agent.client, 'items-deletes', [{ event: 'DELETE', table: 'items', filter: `user_id=eq.${agent.id}` }]);
  assert.ok(onlyDeletes.ok);

  const ins = await agent.client.from('items').insert(item()).select('*').single();
  assert.equal(ins.error, null);
  const id = ins.data.id;
  await agent.client.from('items').update({ adultQuota: 10.5 }).eq('id', id);
  await agent.client.from('items').delete().eq('id', id);
  await waitFor(() => all.events.length >= 3, 5000, 'three changes');
  await waitFor(() => onlyDeletes.events.length >= 1, 5000, 'the delete');

  const [i, u, d] = all.events;
  assert.deepEqual(all.events.map((e) => e.eventType), ['INSERT', 'UPDATE', 'DELETE']);
  for (const e of all.events) {
    assert.equal(e.schema, 'public');
    assert.equal(e.table, 'items');
    assert.ok(!Number.isNaN(Date.parse(e.commit_timestamp)), e.commit_timestamp);
  }
  assert.deepEqual(i.new, ins.data);
  assert.deepEqual(i.old, {});
  assert.deepEqual(u.new, { ...ins.data, adultQuota: 10.5 });
  assert.equal(u.old.id, id);
  assert.deepEqual(d.new, {});
  assert.equal(d.old.id, id);
  assert.deepEqual(onlyDeletes.events.map((e) => e.eventType), ['DELETE']);
  await agent.client.removeChannel(all.channel);
  await agent.client.removeChannel(onlyDeletes.channel);
});

test('rows with JSON and camelCase columns arrive with their JSON types', async () => {
  const ch = await subscribe(agent.client, 'families', [
    { event: 'INSERT', table: 'subscribers', filter: `user_id=eq.${agent.id}` },
    { event: 'UPDATE', table: 'subscribers', filter: `user_id=eq.${agent.id}` },
  ]);
  assert.ok(ch.ok);
  const ins = await agent.client.from('subscribers').insert(family(agent.id, { familyMembers: ['فرد 1', 'فرد 2'], debt_amount: 12.5 })).select('*').single();
  await agent.client.from('subscribers').update({ status: 'inactive' }).eq('id', ins.data.id);
  await waitFor(() => ch.events.length >= 2, 5000, 'two changes');
  assert.deepEqual(ch.events[0].new, ins.data);
  assert.deepEqual(ch.events[0].new.familyMembers, ['فرد 1', 'فرد 2']);
  assert.equal(ch.events[1].new.status, 'inactive');
  await agent.client.removeChannel(ch.channel);
});

test('a refused write sends no change', async () => {
  const ch = await subscribe(agent.client, 'refused', [{ event: '*', table: 'items', filter: `user_id=eq.${agent.id}` }]);
  const bad = await agent.client.from('items').insert(item({ adultQuota: 'كثير' }));
  assert.ok(bad.error);
  await agent.client.from('items').update({ name: 'x' });            // no filter: refused
  await agent.client.from('items').insert(item({ name: 'علامة' }));  // marks the end
  await waitFor(() => ch.events.length >= 1, 5000, 'the marker');
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(ch.events.map((e) => [e.eventType, e.new.name]), [['INSERT', 'علامة']]);
  await agent.client.removeChannel(ch.channel);
});

test('a filter on another column lets through only the matching rows', async () => {
  const [one, two] = (await agent.client.from('items').insert([item({ name: 'واحد' }), item({ name: 'اثنان' })]).select('id')).data.map((r) => r.id);
  const ch = await subscribe(agent.client, 'one-item', [{ event: '*', table: 'items', filter: `id=eq.${one}` }]);
  const mark = await subscribe(agent.client, 'marker', [{ event: 'INSERT', table: 'items', filter: `user_id=eq.${agent.id}` }]);
  await agent.client.from('items').update({ unit: 'غرام' }).eq('id', two);
  await agent.client.from('items').update({ unit: 'غرام' }).eq('id', one);
  await agent.client.from('items').delete().eq('id', two);
  await agent.client.from('items').insert(item({ name: 'علامة' }));
  await waitFor(() => mark.events.length >= 1, 5000, 'the marker');
  assert.deepEqual(ch.events.map((e) => [e.eventType, e.new.id]), [['UPDATE', one]]);
  await agent.client.removeChannel(ch.channel);
  await agent.client.removeChannel(mark.channel);
});

// The raw protocol: what the client relies on but does not expose.
function rawSocket() {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${server.anonKey}&vsn=2.0.0`);
  const frames = [];
  ws.on('message', (m) => frames.push(JSON.parse(m.toString())));
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve({ ws, frames, send: (f) => ws.send(JSON.stringify(f)) }));
    ws.once('error', reject);
  });
}

test('heartbeat, join reply, token update and leave on the raw protocol', async () => {
  const s = await rawSocket();
  try {
    s.send([null, '1', 'phoenix', 'heartbeat', {}]);
    await waitFor(() => s.frames.find((f) => f[1] === '1'), 3000, 'heartbeat reply');
    assert.deepEqual(s.frames.find((f) => f[1] === '1'), [null, '1', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);

    const binding = { event: '*', schema: 'public', table: 'items', filter: `user_id=eq.${agent.id}` };
    s.send(['6', '6', 'realtime:raw', 'phx_join', { config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false },
      postgres_changes: [binding], private: false }, access_token: agent.token }]);
    const reply = await waitFor(() => s.frames.find((f) => f[1] === '6'), 3000, 'join reply');
    assert.equal(reply[0], '6');
    assert.equal(reply[2], 'realtime:raw');
    assert.equal(reply[3], 'phx_reply');
    assert.equal(reply[4].status, 'ok');
    const [bound] = reply[4].response.postgres_changes;
    assert.equal(bound.event, '*'); assert.equal(bound.table, 'items'); assert.equal(bound.filter, binding.filter);
    assert.equal(typeof bound.id, 'number');

    await agent.client.from('items').insert(item({ name: 'خام' }));
    const change = await waitFor(() => s.frames.find((f) => f[3] === 'postgres_changes'), 3000, 'the change');
    assert.equal(change[2], 'realtime:raw');
    assert.ok(change[4].ids.includes(bound.id));
    const data = change[4].data;
    assert.equal(data.type, 'INSERT');
    assert.equal(data.record.name, 'خام');
    assert.ok(Array.isArray(data.columns) && data.columns.some((c) => c.name === 'adultQuota'));
    assert.match(data.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/);

    // a fresh token for the same agent keeps the channel working
    const other = await agent.client.auth.refreshSession();
    agent.token = other.data.session.access_token;
    s.send(['6', '7', 'realtime:raw', 'access_token', { access_token: agent.token }]);
    await agent.client.from('items').insert(item({ name: 'بعد التجديد' }));
    await waitFor(() => s.frames.some((f) => f[3] === 'postgres_changes' && f[4].data.record?.name === 'بعد التجديد'), 3000, 'change after token update');

    // a forged token in place of the real one ends the deliveries of that channel
    const forged = `${agent.token.split('.').slice(0, 2).join('.')}.AAAA`;
    s.send(['9', '9', 'realtime:raw2', 'phx_join', { config: { postgres_changes: [binding] }, access_token: agent.token }]);
    await waitFor(() => s.frames.find((f) => f[1] === '9'), 3000, 'second join reply');
    s.send(['9', '10', 'realtime:raw2', 'access_token', { access_token: forged }]);
    await new Promise((r) => setTimeout(r, 100));
    await agent.client.from('items').insert(item({ name: 'بعد التزوير' }));
    await waitFor(() => s.frames.some((f) => f[2] === 'realtime:raw' && f[3] === 'postgres_changes' && f[4].data.record?.name === 'بعد التزوير'), 3000, 'change on the first channel');
    assert.ok(!s.frames.some((f) => f[2] === 'realtime:raw2' && f[3] === 'postgres_changes' && f[4].data.record?.name === 'بعد التزوير'),
      'a channel whose token was replaced by a forged one still receives changes');

    s.send(['6', '8', 'realtime:raw', 'phx_leave', {}]);
    const left = await waitFor(() => s.frames.find((f) => f[1] === '8'), 3000, 'leave reply');
    assert.equal(left[4].status, 'ok');
    await agent.client.from('items').insert(item({ name: 'بعد المغادرة' }));
    await new Promise((r) => setTimeout(r, 200));
    assert.ok(!s.frames.some((f) => f[3] === 'postgres_changes' && f[4].data.record?.name === 'بعد المغادرة'), 'change after leave');
  } finally {
    s.ws.close();
  }
});

test('garbage frames do not bring the socket server down', async () => {
  const s = await rawSocket();
  for (const f of ['not json', '[]', '[1,2,3]', '{"a":1}', JSON.stringify([null, '1', 'realtime:x', 'phx_join', 'payload']),
    JSON.stringify([null, '2', 'realtime:x', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'nope' }] } }])]) {
    s.ws.send(f);
  }
  await new Promise((r) => setTimeout(r, 200));
  s.ws.terminate();
  const again = await rawSocket();
  again.send([null, '1', 'phoenix', 'heartbeat', {}]);
  await waitFor(() => again.frames.find((f) => f[1] === '1'), 3000, 'heartbeat reply');
  again.ws.close();
});
