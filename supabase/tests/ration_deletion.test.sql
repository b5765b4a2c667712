-- Deleting a ration is one statement: the ration's delivery rows go with it
-- through the foreign key, in the same transaction, so either everything goes
-- or nothing does. The application sends that one delete and nothing else.
begin;
\ir support/two_agents.sql
select * from no_plan();

-- A second ration of agent a with the rows of three families: one served at
-- the counter, one through its contractor (family_a), and one served with the
-- bare-true form.
select tests.as_agent(:'agent_a');
insert into public.subscribers (user_id, "headOfHouseholdName") values (:'agent_a', 'عائلة ج')
  returning id as family_c \gset
insert into public.subscribers (user_id, "headOfHouseholdName") values (:'agent_a', 'عائلة د')
  returning id as family_d \gset
insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities")
  values (:'agent_a', '2', '2024-06-01T00:00:00.000', '2024-06', json_build_object(:'item_a', 80))
  returning id as ration_a2 \gset
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
  values (:'family_a', :'ration_a2', '2024-06', json_build_object(:'item_a', json_build_object('quotaUsed', 9))),
         (:'family_c', :'ration_a2', '2024-06', json_build_object(:'item_a', true)),
         (:'family_d', :'ration_a2', 'refuse', '{}');

-- A failure inside the deletion: the database refuses to drop one of the
-- delivery rows (here a trigger; in life a lock timeout, a lost connection,
-- a statement cancelled). Nothing is removed, neither the ration nor any row.
select tests.as_owner();
create function tests.refuse_marked_delivery() returns trigger language plpgsql as $$
begin
  if old."yearMonth" = 'refuse' then
    raise exception 'delivery row % is locked', old.id;
  end if;
  return old;
end;
$$;
create trigger refuse_marked_delivery after delete on public.monthly_deliveries
  for each row execute function tests.refuse_marked_delivery();

select tests.as_agent(:'agent_a');
select throws_like(
  format('delete from public.rations where id = %L', :'ration_a2'),
  '%is locked%',
  'a deletion that fails part-way is refused as a whole');
select tests.as_owner();
select results_eq(
  format($$ select (select count(*) from public.rations where id = %1$L),
                   (select count(*) from public.monthly_deliveries where ration_id = %1$L) $$, :'ration_a2'),
  $$ values (1::bigint, 3::bigint) $$,
  'after the failed deletion the ration and all three of its delivery rows are still there');

drop trigger refuse_marked_delivery on public.monthly_deliveries;

-- Another agent's delete reaches nothing of agent a.
select tests.as_agent(:'agent_b');
select is_empty(
  format('delete from public.rations where id = %L returning id', :'ration_a2'),
  'another agent deletes nothing of the ration');
select tests.as_owner();
select results_eq(
  format($$ select (select count(*) from public.rations where id = %1$L),
                   (select count(*) from public.monthly_deliveries where ration_id = %1$L) $$, :'ration_a2'),
  $$ values (1::bigint, 3::bigint) $$,
  'the ration and its rows stay after another agent''s attempt');

-- The agent's one delete removes the ration and the rows of every family,
-- the contractor's family included, and nothing else.
select tests.as_agent(:'agent_a');
select results_eq(
  format('delete from public.rations where id = %L returning id', :'ration_a2'),
  format('select %L::uuid', :'ration_a2'),
  'the agent deletes his ration with one statement');
select tests.as_owner();
select is_empty(format('select 1 from public.monthly_deliveries where ration_id = %L', :'ration_a2'),
  'every delivery row of the deleted ration went with it, through the contractor or not');
select results_eq(
  format($$ select (select count(*) from public.monthly_deliveries where id in (%L, %L)),
                   (select count(*) from public.rations where id in (%L, %L)),
                   (select count(*) from public.subscribers where id in (%L, %L, %L)) $$,
         :'delivery_a', :'delivery_b', :'ration_a', :'ration_b', :'family_a', :'family_c', :'family_d'),
  $$ values (2::bigint, 2::bigint, 3::bigint) $$,
  'the other rations, their rows and the families stay');

select * from finish(true);
rollback;
