-- The debt a family came with opens its book; what is added to it later is a
-- charge, even to a book still empty (a family added owing nothing that
-- later takes a debt has no balance from before the book).
create or replace function public.debt_book_reconcile() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  summed numeric;
  entries bigint;
  difference numeric;
begin
  if tg_op = 'UPDATE' and new.debt_amount is not distinct from old.debt_amount then
    return null;
  end if;
  select coalesce(sum(case when e.kind = 'payment' then -e.amount else e.amount end), 0), count(*)
    into summed, entries
    from public.debt_entries e
   where e.subscriber_id = new.id;
  difference := coalesce(new.debt_amount, 0) - summed;
  if difference = 0 then
    return null;
  end if;
  insert into public.debt_entries (user_id, subscriber_id, kind, amount, balance_after, entry_date, actor_id,
                                   installation_id)
  values (new.user_id, new.id,
          case when difference < 0 then 'payment' when tg_op = 'INSERT' and entries = 0 then 'opening'
               else 'charge' end,
          abs(difference), coalesce(new.debt_amount, 0), public.debt_book_today(), auth.uid(),
          public.debt_book_installation());
  return null;
end;
$$;
