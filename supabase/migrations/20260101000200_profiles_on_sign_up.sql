-- Every new account gets its profiles row. The auth server inserts into
-- auth.users as its own role, which has no rights on public tables: the
-- function runs with its owner's rights (security definer) and with an empty
-- search path, so nothing the caller sets can redirect the names it uses.
create function public.handle_new_user()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.profiles (id, full_name)
  values (new.id, nullif(new.raw_user_meta_data ->> 'full_name', ''))
  on conflict (id) do nothing;
  return new;
end;
$$;

-- Only the trigger calls it.
revoke all on function public.handle_new_user() from public, anon, authenticated, service_role;

create trigger on_auth_user_created
  after insert on auth.users
  for each row execute function public.handle_new_user();
