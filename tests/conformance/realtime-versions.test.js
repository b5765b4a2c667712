// Both framings of the realtime protocol: 2.0.0 (JSON arrays, the official
// client's default) and 1.0.0 (JSON objects, still spoken by older clients).
// The official client joins, receives a change and leaves with each.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { createClient } from '@supabase/supabase-js';
import { startServer, newAgent, subscribe, waitFor } from './lib/harness.js';

let server, agent;
before(async () => { server = await startServer(); agent = await newAgent(server, 'vsn'); });
after(async () => { await server?.stop(); });

for (const vsn of ['1.0.0', '2.0.0']) {
  test(`official client with protocol ${vsn}: join, change, leave`, async () => {
    const client = createClient(server.url, server.anonKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: WebSocket, vsn },
      global: { headers: { Authorization: `Bearer ${agent.token}` } },
    });
    client.realtime.setAuth(agent.token);
    try {
      const ch = await subscribe(client, `items-${vsn}`, [{ event: 'INSERT', table: 'items', filter: `user_id=eq.${agent.id}` }]);
      assert.ok(ch.ok, `join failed: ${ch.status} ${ch.err}`);
      assert.ok(client.realtime.endpointURL().includes(`vsn=${vsn}`));
      const name = `طحين ${vsn}`;
      const ins = await client.from('items').insert({ user_id: agent.id, name, adultQuota: 1, childQuota: 1, unit: 'كيلو' }).select('*').single();
      assert.equal(ins.error, null);
      await waitFor(() => ch.events.length >= 1, 5000, 'the insert');
      assert.equal(ch.events[0].eventType, 'INSERT');
      assert.deepEqual(ch.events[0].new, ins.data);
      assert.equal(await client.removeChannel(ch.channel), 'ok');
    } finally {
      await client.removeAllChannels();
    }
  });
}

test('a 1.0.0 socket is answered in objects, a 2.0.0 socket in arrays', async () => {
  for (const [vsn, join, isShape] of [
    ['1.0.0', { topic: 'realtime:raw', event: 'phx_join', payload: { config: {} }, ref: '1', join_ref: '1' }, (m) => !Array.isArray(m) && m.ref === '1' && m.event === 'phx_reply'],
    ['2.0.0', ['1', '1', 'realtime:raw', 'phx_join', { config: {} }], (m) => Array.isArray(m) && m[1] === '1' && m[3] === 'phx_reply'],
  ]) {
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${server.anonKey}&vsn=${vsn}`);
    const reply = await new Promise((resolve, reject) => {
      ws.on('error', reject);
      ws.on('open', () => ws.send(JSON.stringify(join)));
      ws.on('message', (data) => resolve(JSON.parse(data.toString())));
    });
    ws.close();
    assert.ok(isShape(reply), `${vsn}: ${JSON.stringify(reply)}`);
    const payload = Array.isArray(reply) ? reply[4] : reply.payload;
    assert.equal(payload.status, 'ok');
  }
});
