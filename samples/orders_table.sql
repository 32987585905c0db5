-- The destination table of the sample sessions. DB2 keeps unquoted names in
-- upper case, and the import quotes them, so the names here are upper case too.
create schema if not exists "DEMO";
drop table if exists "DEMO"."ORDERS";
create table "DEMO"."ORDERS" (
  "ID"         integer not null primary key,
  "CUSTOMER"   varchar(40),
  "ORDER_DATE" date,
  "AMOUNT"     decimal(12,2),
  "QTY"        integer,
  "NOTE"       varchar(100)
);
