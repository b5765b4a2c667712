-- Benchmark, not a test (not registered with CTest): the procedure and the
-- delivery reads under row-level security at the size of a large agent
-- (10,000 families, 24 rations each with a delivery row per family, 20
-- materials), next to a second agent of the same size. Prints timings only.
--   tests/supabase/run-pgtap.sh tests/supabase/bench-get-filtered-subscribers.sql
begin;
\ir ../../supabase/tests/support/helpers.sql
select tests.create_agent('a@example.test') as agent_a \gset
select tests.create_agent('b@example.test') as agent_b \gset

insert into public.subscribers (user_id, "headOfHouseholdName", "familyMembers", status)
select agent, 'عائلة ' || n, '["فرد 1", "فرد 2"]',
       case when n % 50 = 0 then 'inactive' when n % 20 = 0 then 'suspended' else 'active' end
  from (values (:'agent_a'::uuid), (:'agent_b'::uuid)) as a(agent), generate_series(1, 10000) n;

insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", items_snapshot, created_at)
select agent, m::text, timestamp '2023-01-01' + (m || ' months')::interval,
       to_char(timestamp '2023-01-01' + (m || ' months')::interval, 'YYYY-MM'),
       (select json_object_agg('item' || i, json_build_object('name', 'مادة', 'adultQuota', 1, 'childQuota', 0, 'unit', 'كيلو'))
          from generate_series(1, 20) i),
       now() - ((24 - m) || ' days')::interval
  from (values (:'agent_a'::uuid), (:'agent_b'::uuid)) as a(agent), generate_series(1, 24) m;

-- Every family has every materials of every ration, except that in each
-- ration a third of the families got only part of it.
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
select s.id, r.id, r."yearMonth",
       case when (hashtext(s.id::text || r.id::text) & 3) = 0
            then '{"item1": true}'::json
            else (select json_object_agg('item' || i, true) from generate_series(1, 20) i) end
  from public.subscribers s join public.rations r on r.user_id = s.user_id;

analyze public.subscribers, public.rations, public.monthly_deliveries;
select count(*) as delivery_rows from public.monthly_deliveries;
select id as latest_a from public.rations where user_id = :'agent_a' order by created_at desc limit 1 \gset
select id as family_a from public.subscribers where user_id = :'agent_a' limit 1 \gset

\timing on
select tests.as_agent(:'agent_a');
\echo 'get_filtered_subscribers delivered / not_delivered (rows):'
select count(*) from public.get_filtered_subscribers('delivered', :'agent_a', :'latest_a');
select count(*) from public.get_filtered_subscribers('not_delivered', :'agent_a', :'latest_a');
select count(*) from public.get_filtered_subscribers('delivered', :'agent_a', :'latest_a');
\echo 'deliveries of the latest ration (dashboard), then the families list:'
select count(*) from public.monthly_deliveries where ration_id = :'latest_a';
select count(*) from (select * from public.subscribers where user_id = :'agent_a' order by "headOfHouseholdName") f;
\echo 'one delivery upsert over an existing row, then the cancel of a delivery:'
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
values (:'family_a', :'latest_a', '2024-12', '{"item1": true}')
on conflict (subscriber_id, ration_id) do update set "deliveredItems" = excluded."deliveredItems";
delete from public.monthly_deliveries where ration_id = :'latest_a' and subscriber_id = :'family_a';
\timing off
select tests.as_owner();
rollback;
