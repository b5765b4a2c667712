-- A closed ration's stock is the one reported: its adjustments are refused
-- like its deliveries until it is reopened.
create trigger refuse_write_of_closed_ration before insert or update or delete on public.stock_adjustments
  for each row execute function public.refuse_write_of_closed_ration();
