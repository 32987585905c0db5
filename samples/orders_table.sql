-- The destination table of the sample sessions.
create schema if not exists demo;
drop table if exists demo.orders;
create table demo.orders (
  id         integer not null primary key,
  customer   varchar(40),
  order_date date,
  amount     decimal(12,2),
  qty        integer,
  note       varchar(100)
);
