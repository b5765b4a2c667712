// The official Supabase JS client makes the application's backend calls, one
// case after another, against the recording server given on the command line.
// Before each case it fetches /__case/<name>, so that the recorder can tell the
// cases apart. The C++ side makes the same calls in the same order.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const [url, key] = process.argv.slice(2);
const U = '6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b';
const A = '0a1b2c3d-0000-4000-8000-00000000000a';
const B = '0a1b2c3d-0000-4000-8000-00000000000b';
const R = '0a1b2c3d-0000-4000-8000-0000000000aa';
const C = '0a1b2c3d-0000-4000-8000-0000000000cc';

const supabase = createClient(url, key, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'pkce' },
  realtime: { transport: WebSocket },
});

const family = {
  user_id: U, headOfHouseholdName: 'علي حسن', phone: '07701234567', rationCardNumber: '1234',
  familyMembers: ['فرد 1', 'فرد 2'], status: 'active', notes: '',
};
const snapshotItems = { [A]: { name: 'طحين', adultQuota: 9, childQuota: 4.5, unit: 'كيلو' } };
const delivery = (s) => ({ subscriber_id: s, ration_id: R, yearMonth: '2024-05', deliveredItems: { [A]: { name: 'طحين', quotaUsed: 9, unit: 'كيلو' } } });

const cases = {
  sign_up: () => supabase.auth.signUp({ email: 'agent@example.com', password: 'secret-pass-1' }),
  sign_in: () => supabase.auth.signInWithPassword({ email: 'agent@example.com', password: 'secret-pass-1' }),
  families_listed: () => supabase.from('subscribers').select('*').eq('user_id', U).in('status', ['active', 'suspended']),
  families_all_ordered: () => supabase.from('subscribers').select('*').eq('user_id', U).order('headOfHouseholdName', { ascending: true }),
  latest_ration: () => supabase.from('rations').select('*').eq('user_id', U).order('created_at', { ascending: false, nullsFirst: false }).limit(1).maybeSingle(),
  latest_ration_id: () => supabase.from('rations').select('id').eq('user_id', U).order('created_at', { ascending: false }).limit(1).maybeSingle(),
  ration_by_id: () => supabase.from('rations').select('*').eq('id', R).single(),
  profile: () => supabase.from('profiles').select('*').eq('id', U).single(),
  deliveries_of_families: () => supabase.from('monthly_deliveries').select('subscriber_id, deliveredItems').eq('ration_id', R).in('subscriber_id', [A, B]),
  contractor_candidates: () => supabase.from('subscribers').select('*').eq('user_id', U).eq('status', 'active').or(`contractor_id.is.null,contractor_id.eq.${C}`).order('headOfHouseholdName', { ascending: true, nullsFirst: false }),
  contractor_families: () => supabase.from('subscribers').select('*').eq('contractor_id', C).neq('status', 'inactive'),
  unlinked_families: () => supabase.from('subscribers').select('*').eq('user_id', U).is('contractor_id', null),
  month_rations: () => supabase.from('rations').select('*').eq('user_id', U).gte('rationDate', '2024-05-01T00:00:00.000').lte('rationDate', '2024-05-31T23:59:59.999').order('rationDate', { ascending: false }),
  contractors_newest_first: () => supabase.from('contractors').select('*').eq('user_id', U).order('created_at', { ascending: false }),
  notifications: () => supabase.from('notifications').select('*').order('created_at', { ascending: false }),
  insert_family: () => supabase.from('subscribers').insert(family),
  insert_ration_returning_id: () => supabase.from('rations').insert({
    user_id: U, rationNumber: '12', rationDate: '2024-05-01T00:00:00.000', yearMonth: '2024-05',
    itemQuantities: { [A]: 100 }, items_snapshot: snapshotItems, subscribers_snapshot: [{ ...family, id: A, createdAt: '2024-05-01T08:00:00.000Z' }],
  }).select('id'),
  insert_many_returning_id: () => supabase.from('items').insert([
    { user_id: U, name: 'رز', adultQuota: 3, childQuota: 1, unit: 'كيلو' },
    { user_id: U, name: 'زيت', adultQuota: 1.5, childQuota: 0, unit: 'لتر', note: null },
  ]).select('id'),
  update_family: () => supabase.from('subscribers').update({ status: 'inactive' }).eq('id', A),
  update_debt: () => supabase.from('subscribers').update({ debt_amount: 2500.5, debt_notes: 'دين قديم' }).eq('id', A).eq('user_id', U),
  link_families: () => supabase.from('subscribers').update({ contractor_id: C }).in('id', [A, B]),
  unlink_families: () => supabase.from('subscribers').update({ contractor_id: null }).eq('contractor_id', C),
  correct_quantities: () => supabase.from('rations').update({ itemQuantities: { [A]: 99.5 } }).eq('id', R),
  profile_update: () => supabase.from('profiles').update({ full_name: 'أحمد', phone_number: '0780', agency_number: '7', address: 'بغداد' }).eq('id', U),
  setup_dialog_seen: () => supabase.from('profiles').update({ has_seen_setup_dialog: true }).eq('id', U),
  cancel_delivery: () => supabase.from('monthly_deliveries').delete().eq('ration_id', R).eq('subscriber_id', A),
  delete_ration_deliveries: () => supabase.from('monthly_deliveries').delete().eq('ration_id', R),
  delete_contractor: () => supabase.from('contractors').delete().eq('id', C),
  deliver_through_contractor: () => supabase.from('monthly_deliveries').upsert([delivery(A), delivery(B)], { onConflict: 'subscriber_id, ration_id' }),
  deliver_to_family: () => supabase.from('monthly_deliveries').upsert(delivery(A), { onConflict: 'subscriber_id,ration_id' }),
  filtered_families: () => supabase.rpc('get_filtered_subscribers', { filter_option: 'not_delivered', current_user_id: U, p_ration_id: R }),
  // A live list: the channel is joined first, then the rows are read; it leaves when the screen goes.
  live_list: async () => {
    const channel = supabase.channel('items-live')
      .on('postgres_changes', { event: '*', schema: 'public', table: 'items', filter: `user_id=eq.${U}` }, () => {});
    await new Promise((resolve, reject) => channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (err) reject(err);
    }));
    await supabase.from('items').select('*').eq('user_id', U).order('name', { ascending: true });
    await supabase.removeChannel(channel);
  },
  delete_account: () => supabase.functions.invoke('delete-user', { method: 'POST' }),
  refresh: () => supabase.auth.refreshSession(),
  sign_out: () => supabase.auth.signOut(),
};

for (const [name, call] of Object.entries(cases)) {
  await fetch(`${url}/__case/${name}`);
  const result = await call();
  if (name === 'live_list') await fetch(`${url}/__case/live_list_done`);
  if (result && result.error && !['delete_account'].includes(name)) {
    console.error(`${name}: ${result.error.message}`);
  }
}
process.exit(0);
