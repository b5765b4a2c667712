-- Change feeds for the lists the application follows live: families,
-- materials and contractors. A hosted project already has the publication;
-- it is created here only when missing (a plain PostgreSQL, for instance).
do $$
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end;
$$;

alter publication supabase_realtime add table public.subscribers, public.items, public.contractors;
