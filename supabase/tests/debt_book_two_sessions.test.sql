-- Two computers at once on the debt book, as two sessions of the database:
-- one holds the family's row in an open transaction while the other's
-- payment (or debt card's save) waits for it; afterwards both count, and the
-- family's entries still sum to its debt. Unlike the other files, the rows
-- are committed (the second session must see them); the cluster is this
-- file's own and is removed after it.
\ir support/helpers.sql
select * from no_plan();

create table tests.pair (agent uuid, family uuid);
insert into tests.pair select tests.create_agent('pair@example.test'), null;

create function tests.add_family(debt numeric) returns uuid
language plpgsql as $$
declare
  id uuid;
begin
  perform tests.as_agent((select agent from tests.pair));
  insert into public.subscribers (user_id, "headOfHouseholdName", debt_amount)
    values ((select agent from tests.pair), 'عائلة', debt) returning subscribers.id into id;
  update tests.pair set family = id;
  return id;
end;
$$;

-- What the other session runs: a payment of 100, or the debt card saving
-- `debt`, as the agent.
create function tests.other_pays() returns void
language plpgsql as $$
begin
  perform tests.as_agent((select agent from tests.pair));
  perform public.add_debt_entry((select family from tests.pair), 'payment', 100, null, 'الجهاز الثاني');
end;
$$;
create function tests.other_saves(debt numeric) returns void
language plpgsql as $$
begin
  perform tests.as_agent((select agent from tests.pair));
  update public.subscribers set debt_amount = debt where id = (select family from tests.pair);
end;
$$;
grant usage on schema tests to public;
grant all on table tests.pair to public;
grant execute on all functions in schema tests to public;

-- Waits (up to a minute) until a session waits for a lock, or until none
-- does; whether it came to that.
create function tests.await_lock_wait(wanted boolean) returns boolean
language plpgsql as $$
begin
  for i in 1..600 loop
    -- The activity is read afresh each time, not as this transaction first saw it.
    perform pg_catalog.pg_stat_clear_snapshot();
    if wanted = exists (select 1 from pg_catalog.pg_stat_activity a
                         where a.datname = current_database() and a.wait_event_type = 'Lock') then
      return true;
    end if;
    perform pg_catalog.pg_sleep(0.1);
  end loop;
  return false;
end;
$$;
-- Waits (up to a minute) until the family has `n` entries.
create procedure tests.await_entries(n bigint)
language plpgsql as $$
begin
  for i in 1..600 loop
    exit when (select count(*) from public.debt_entries e where e.subscriber_id = (select family from tests.pair)) >= n;
    perform pg_catalog.pg_sleep(0.1);
  end loop;
end;
$$;

-- The other session reaches the server as this one did.
\setenv PGHOST :HOST
\setenv PGPORT :PORT

-- Two payments at once.
select tests.add_family(10000) as family \gset
begin;
select tests.as_agent((select agent from tests.pair));
select public.add_debt_entry(:'family', 'payment', 100, null, 'الجهاز الأول') is not null as paid;
\! psql -X -q -U postgres -d sunbulon -c 'select tests.other_pays()' >/dev/null 2>&1 &
-- As the tables' owner, who sees the other session's wait; the row stays held.
reset role;
select ok(tests.await_lock_wait(true), 'the other session waits for the family''s row');
commit;
select ok(tests.await_lock_wait(false), 'and goes on once it is let go');
call tests.await_entries(3);
select is((select debt_amount from public.subscribers where id = :'family'), 9800::numeric,
  'two payments at once both count');
select results_eq(format($$ select kind, amount::numeric, balance_after::numeric from public.debt_entries
                             where subscriber_id = %L order by created_at $$, :'family'),
  $$ values ('opening', 10000::numeric, 10000::numeric), ('payment', 100, 9900), ('payment', 100, 9800) $$,
  'each payment is its entry, the second after the first');

-- Two debt cards saved at once: each records what it changed against what
-- the other left.
select tests.add_family(5000) as family \gset
begin;
select tests.as_agent((select agent from tests.pair));
update public.subscribers set debt_amount = 6000 where id = :'family';
\! psql -X -q -U postgres -d sunbulon -c 'select tests.other_saves(4500)' >/dev/null 2>&1 &
-- As the tables' owner, who sees the other session's wait; the row stays held.
reset role;
select ok(tests.await_lock_wait(true), 'the other session waits for the family''s row');
commit;
select ok(tests.await_lock_wait(false), 'and goes on once it is let go');
call tests.await_entries(3);
select is((select debt_amount from public.subscribers where id = :'family'), 4500::numeric,
  'the debt is the one saved last');
select results_eq(format($$ select kind, amount::numeric, balance_after::numeric from public.debt_entries
                             where subscriber_id = %L order by created_at $$, :'family'),
  $$ values ('opening', 5000::numeric, 5000::numeric), ('charge', 1000, 6000), ('payment', 1500, 4500) $$,
  'the second save is its difference against the first');

select * from finish(true);
