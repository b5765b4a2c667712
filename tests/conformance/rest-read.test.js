// Reading through /rest/v1 as PostgREST answers the official client:
// column lists, filters, order, limit/offset, single and maybeSingle.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, newAgent, family, raw, expectPostgrestError } from './lib/harness.js';

let server, agent, ids;
const names = { a: 'أحمد', b: 'باسم', c: 'جاسم', d: 'داود' };
const tricky = 'قيد (مؤقت), مراجعة';

before(async () => {
  server = await startServer();
  agent = await newAgent(server);
  const db = agent.client;
  const cons = await db.from('contractors').insert([{ user_id: agent.id, name: 'م1' }, { user_id: agent.id, name: 'م2' }]).select('id');
  assert.equal(cons.error, null, JSON.stringify(cons.error));
  const [c1, c2] = cons.data.map((r) => r.id);
  const rows = [
    family(agent.id, { headOfHouseholdName: names.a, debt_amount: 0, notes: null, status: 'active', contractor_id: null, familyMembers: [] }),
    family(agent.id, { headOfHouseholdName: names.b, debt_amount: 1500.5, notes: tricky, status: 'suspended', contractor_id: c1, familyMembers: ['فرد 1'] }),
    family(agent.id, { headOfHouseholdName: names.c, debt_amount: 250, notes: null, status: 'inactive', contractor_id: null, familyMembers: ['فرد 1', 'فرد 2'] }),
    family(agent.id, { headOfHouseholdName: names.d, debt_amount: 10000, notes: 'y', status: 'active', contractor_id: c2, familyMembers: [] }),
  ];
  const ins = await db.from('subscribers').insert(rows).select('id, headOfHouseholdName');
  assert.equal(ins.error, null, JSON.stringify(ins.error));
  ids = Object.fromEntries(ins.data.map((r) => [Object.keys(names).find((k) => names[k] === r.headOfHouseholdName), r.id]));
  ids.c1 = c1; ids.c2 = c2;
  const rations = [['2024-04-15T10:00:00.000', 'r4'], ['2024-05-10T09:30:00.000', 'r5'], ['2024-06-01T00:00:00.000', 'r6']]
    .map(([d, n]) => ({ user_id: agent.id, rationNumber: n, rationDate: d, yearMonth: d.slice(0, 7), itemQuantities: {}, items_snapshot: {}, subscribers_snapshot: [] }));
  const r = await db.from('rations').insert(rations);
  assert.equal(r.error, null, JSON.stringify(r.error));
});
after(async () => { await server?.stop(); });

const byName = (q) => q.order('headOfHouseholdName', { ascending: true });
const keysOf = (data) => data.map((r) => Object.keys(names).find((k) => names[k] === r.headOfHouseholdName));

test('filters select only matching rows', async (t) => {
  const cases = [
    ['eq text', (q) => q.eq('status', 'active'), ['a', 'd']],
    ['eq Arabic text', (q) => q.eq('headOfHouseholdName', names.b), ['b']],
    ['eq decimal', (q) => q.eq('debt_amount', 1500.5), ['b']],
    ['neq', (q) => q.neq('status', 'inactive'), ['a', 'b', 'd']],
    ['gt number', (q) => q.gt('debt_amount', 250), ['b', 'd']],
    ['gte number', (q) => q.gte('debt_amount', 250), ['b', 'c', 'd']],
    ['lt number', (q) => q.lt('debt_amount', 250), ['a']],
    ['lte number', (q) => q.lte('debt_amount', 250), ['a', 'c']],
    ['numbers compare as numbers, not text', (q) => q.gt('debt_amount', 9), ['b', 'c', 'd']],
    ['in', (q) => q.in('status', ['active', 'suspended']), ['a', 'b', 'd']],
    ['in with a quoted value holding a comma and parentheses', (q) => q.in('notes', [tricky, 'y']), ['b', 'd']],
    ['is null', (q) => q.is('contractor_id', null), ['a', 'c']],
    ['not is null', (q) => q.not('contractor_id', 'is', null), ['b', 'd']],
    ['not eq', (q) => q.not('status', 'eq', 'active'), ['b', 'c']],
    ['not in', (q) => q.not('status', 'in', '(inactive,suspended)'), ['a', 'd']],
    ['or of is null and eq', (q) => q.or(`contractor_id.is.null,contractor_id.eq.${ids.c1}`), ['a', 'b', 'c']],
    ['or with a nested and', (q) => q.or('status.eq.suspended,and(status.eq.active,debt_amount.gt.100)'), ['b', 'd']],
    ['filters combine with and', (q) => q.eq('status', 'active').or(`contractor_id.is.null,contractor_id.eq.${ids.c2}`), ['a', 'd']],
    ['two filters on one column', (q) => q.gte('debt_amount', 250).lte('debt_amount', 1500.5), ['b', 'c']],
    ['nothing matches', (q) => q.eq('status', 'none'), []],
  ];
  for (const [name, apply, expected] of cases) {
    await t.test(name, async () => {
      const res = await byName(apply(agent.client.from('subscribers').select('*')));
      assert.equal(res.error, null, JSON.stringify(res.error));
      assert.equal(res.status, 200);
      assert.deepEqual(keysOf(res.data), expected);
    });
  }
});

test('date-time text compares with gte/lte as the rations month query does', async () => {
  const res = await agent.client.from('rations').select('rationNumber')
    .gte('rationDate', '2024-05-01T00:00:00.000').lte('rationDate', '2024-05-31T23:59:59.000')
    .order('rationDate', { ascending: false });
  assert.equal(res.error, null);
  assert.deepEqual(res.data, [{ rationNumber: 'r5' }]);
});

test('order: direction, nulls first/last, PostgreSQL defaults, several keys', async (t) => {
  // notes: a null, b tricky (Arabic), c null, d 'y'
  const cases = [
    ['asc nullsfirst', [['notes', { ascending: true, nullsFirst: true }]], ['a', 'c', 'd', 'b']],
    ['asc nullslast', [['notes', { ascending: true, nullsFirst: false }]], ['d', 'b', 'a', 'c']],
    ['desc nullsfirst', [['notes', { ascending: false, nullsFirst: true }]], ['a', 'c', 'b', 'd']],
    ['desc nullslast', [['notes', { ascending: false, nullsFirst: false }]], ['b', 'd', 'a', 'c']],
    ['asc default puts nulls last', [['notes', { ascending: true }]], ['d', 'b', 'a', 'c']],
    ['desc default puts nulls first', [['notes', { ascending: false }]], ['a', 'c', 'b', 'd']],
    ['number desc', [['debt_amount', { ascending: false }]], ['d', 'b', 'c', 'a']],
    ['camelCase column desc', [['headOfHouseholdName', { ascending: false }]], ['d', 'c', 'b', 'a']],
  ];
  for (const [name, orders, expected] of cases) {
    await t.test(name, async () => {
      let q = agent.client.from('subscribers').select('headOfHouseholdName');
      for (const [col, opts] of orders) q = q.order(col, opts);
      q = q.order('headOfHouseholdName', { ascending: true });
      const res = await q;
      assert.equal(res.error, null, JSON.stringify(res.error));
      assert.deepEqual(keysOf(res.data), expected);
    });
  }
});

test('limit and offset', async (t) => {
  const cases = [
    ['limit 1', (q) => q.limit(1), ['a']],
    ['range 1..2', (q) => q.range(1, 2), ['b', 'c']],
    ['offset past the end', (q) => q.range(10, 12), []],
    ['limit after filter', (q) => q.neq('status', 'active').limit(1), ['b']],
  ];
  for (const [name, apply, expected] of cases) {
    await t.test(name, async () => {
      const res = await apply(byName(agent.client.from('subscribers').select('headOfHouseholdName')));
      assert.equal(res.error, null, JSON.stringify(res.error));
      assert.deepEqual(keysOf(res.data), expected);
    });
  }
});

test('column lists keep the asked order, quoted camelCase included', async () => {
  const res = await agent.client.from('subscribers').select('id, "headOfHouseholdName", familyMembers,debt_amount').eq('id', ids.c);
  assert.equal(res.error, null, JSON.stringify(res.error));
  assert.deepEqual(res.data, [{ id: ids.c, headOfHouseholdName: names.c, familyMembers: ['فرد 1', 'فرد 2'], debt_amount: 250 }]);
  assert.deepEqual(Object.keys(res.data[0]), ['id', 'headOfHouseholdName', 'familyMembers', 'debt_amount']);
});

test('select * returns every column with JSON types and server-set fields', async () => {
  const res = await agent.client.from('subscribers').select('*').eq('id', ids.b).single();
  assert.equal(res.error, null, JSON.stringify(res.error));
  const row = res.data;
  assert.deepEqual(new Set(Object.keys(row)), new Set(['id', 'user_id', 'headOfHouseholdName', 'phone', 'rationCardNumber',
    'familyMembers', 'status', 'notes', 'debt_amount', 'debt_notes', 'contractor_id', 'createdAt']));
  assert.equal(row.user_id, agent.id);
  assert.deepEqual(row.familyMembers, ['فرد 1']);
  assert.equal(row.debt_amount, 1500.5);
  assert.equal(row.contractor_id, ids.c1);
  assert.match(row.id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
  assert.match(row.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/);
  const items = await agent.client.from('contractors').select('*').eq('id', ids.c1).single();
  assert.match(items.data.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/);
});

test('single and maybeSingle', async (t) => {
  const cases = [
    ['single, one row', 'single', (q) => q.eq('id', ids.a), { row: 'a' }],
    ['single, no row', 'single', (q) => q.eq('status', 'none'), { error: /0 rows/ }],
    ['single, two rows', 'single', (q) => q.eq('status', 'active'), { error: /2 rows|multiple/ }],
    ['maybeSingle, one row', 'maybeSingle', (q) => q.eq('id', ids.d), { row: 'd' }],
    ['maybeSingle, no row', 'maybeSingle', (q) => q.eq('status', 'none'), { row: null }],
    ['maybeSingle, two rows', 'maybeSingle', (q) => q.eq('status', 'active'), { error: /2 rows|multiple/ }],
  ];
  for (const [name, how, apply, expect] of cases) {
    await t.test(name, async () => {
      const res = await apply(agent.client.from('subscribers').select('id, headOfHouseholdName'))[how]();
      if (expect.error) {
        expectPostgrestError(res, 406, 'PGRST116');
        assert.match(res.error.details, expect.error);
      } else {
        assert.equal(res.error, null, JSON.stringify(res.error));
        assert.deepEqual(res.data, expect.row ? { id: ids[expect.row], headOfHouseholdName: names[expect.row] } : null);
      }
    });
  }
  const res = await raw(server, 'GET', `/rest/v1/subscribers?select=id&id=eq.${ids.a}`, { token: agent.token, headers: { Accept: 'application/vnd.pgrst.object+json' } });
  assert.equal(res.status, 200);
  assert.equal(res.text.trim()[0], '{');
});

test('read errors in the PostgREST shape', async (t) => {
  const cases = [
    ['unknown column in select', (db) => db.from('subscribers').select('id, nope'), 400],
    ['unknown column in a filter', (db) => db.from('subscribers').select('id').eq('nope', 1), 400],
    ['unknown column in order', (db) => db.from('subscribers').select('id').order('nope'), 400],
    ['unknown operator', (db) => db.from('subscribers').select('id').filter('status', 'like2', 'x'), 400],
    ['unknown table', (db) => db.from('no_such_table').select('*'), 404],
    ['a name that tries SQL', (db) => db.from('subscribers').select('id').eq('status;drop table items', 'x'), 400],
    ['bad limit', (db) => db.from('subscribers').select('id').limit('x'), 400],
  ];
  for (const [name, make, status] of cases) {
    await t.test(name, async () => {
      const res = await make(agent.client);
      expectPostgrestError(res, status);
      assert.equal(typeof res.error.message, 'string');
    });
  }
  const still = await agent.client.from('items').select('id');
  assert.equal(still.error, null);
});
