-- merge_delivered_items under a flood: the rows one call takes and the
-- delivered entries it sends are bounded as on the built-in backend (54000),
-- and a call of many rows on one pair writes it once, every key once, in the
-- order sent.
begin;
\ir support/two_agents.sql
select * from no_plan();

select tests.as_agent(:'agent_a');

select throws_ok(
  format($$ select public.merge_delivered_items(
              (select json_agg(json_build_object('subscriber_id', %L, 'ration_id', %L, 'deliveredItems', '{}'::json))
                 from generate_series(1, 20001))) $$, :'family_a', :'ration_a'),
  '54000', null, '20,001 rows are refused');

select throws_ok(
  format($$ select public.merge_delivered_items(json_build_array(json_build_object(
              'subscriber_id', %L, 'ration_id', %L,
              'deliveredItems', (select json_object_agg('k' || i, true) from generate_series(1, 200001) as i)))) $$,
         :'family_a', :'ration_a'),
  '54000', null, '200,001 delivered entries are refused');

select is(
  public.merge_delivered_items(
    (select json_agg(json_build_object('subscriber_id', :'family_a', 'ration_id', :'ration_a', 'yearMonth', '2024-05',
                                       'deliveredItems', json_build_object('m' || i, i, 'm1', 0)) order by i)
       from generate_series(1, 4000) as i)),
  4000, 'the rows taken are counted');

select is(
  (select array_agg(o.key || '=' || o.value::text order by o.position)
     from public.monthly_deliveries d,
          json_each(d."deliveredItems") with ordinality as o(key, value, position)
    where d.subscriber_id = :'family_a' and d.ration_id = :'ration_a'
      and o.key <> :'item_a'),
  (select array_agg('m' || i || '=' || i order by i) from generate_series(1, 4000) as i),
  '4,000 rows on one pair: every key once, in the order sent, with its first value');

select * from finish(true);
rollback;
