-- The parts of DB2's catalog and SQL that the program uses, rebuilt on PostgreSQL
-- so that the DB2 dialect classes run unchanged against the test server.

create schema if not exists sysibm;
create schema if not exists syscat;

-- One row per schema, as psql's \dn lists them.
create or replace view sysibm.sysschemata as
  select nspname::text as name
  from pg_catalog.pg_namespace
  where nspname !~ '^pg_' and nspname <> 'information_schema';

create or replace view sysibm.sysdummy1 as select 'Y'::char(1) as ibmreqd;

create table if not exists sysibm.sysversions (versionnumber integer);
insert into sysibm.sysversions values (11050800);

-- The fallback schema list: every schema that holds a table.
create or replace view public.systables as
  select table_schema::text as table_schema, table_name::text as table_name
  from information_schema.tables
  where table_schema not in ('pg_catalog', 'information_schema');

-- The catalog's table list (the schema list's fallback reads it), with DB2's
-- kind of each (type: 'T' a table, 'V' a view).
create or replace view syscat.tables as
  select table_schema::text as tabschema, table_name::text as tabname,
         (case when table_type = 'VIEW' then 'V' else 'T' end)::char(1) as type
  from information_schema.tables
  where table_schema not in ('pg_catalog', 'information_schema');

-- Columns with their primary-key position (keyseq), identity kind
-- (generated: 'D' by default, 'A' always, blank otherwise) and, as DB2 writes
-- it, whether they take NULL (nulls: 'Y' or 'N').
create or replace view syscat.columns as
  select c.table_schema::text as tabschema,
         c.table_name::text as tabname,
         c.column_name::text as colname,
         (c.ordinal_position - 1)::integer as colno,
         k.ordinal_position::smallint as keyseq,
         (case when c.is_identity = 'YES' and c.identity_generation = 'BY DEFAULT' then 'D'
               when c.is_identity = 'YES' then 'A'
               when c.is_generated = 'ALWAYS' then 'A'
               else ' ' end)::char(1) as generated,
         c.data_type::text as typename,
         (case when c.is_nullable = 'YES' then 'Y' else 'N' end)::char(1) as nulls,
         c.column_default::text as "default"
  from information_schema.columns c
  left join information_schema.table_constraints t
    on t.table_schema = c.table_schema and t.table_name = c.table_name
   and t.constraint_type = 'PRIMARY KEY'
  left join information_schema.key_column_usage k
    on k.constraint_schema = t.constraint_schema and k.constraint_name = t.constraint_name
   and k.table_schema = c.table_schema and k.table_name = c.table_name
   and k.column_name = c.column_name;

-- DB2's TIMESTAMP_FORMAT(value, format) for the pattern elements both share.
-- Like DB2 it refuses a text that does not fit the pattern (PostgreSQL's
-- to_timestamp would read '45351' as the year 45351 and ignore the rest of
-- '2024-02-29 junk'): every element takes its digits or letters (leading
-- zeros may be left out), a run of separators in the pattern takes a run of
-- separators in the text, other characters stand for themselves; blanks
-- around the text are ignored. HH without AM or PM is the hour of a 12-hour
-- clock, as in DB2 (12:30 reads as 00:30).
create or replace function public.timestamp_format(v text, f text) returns timestamp
  language plpgsql immutable strict
  as $$
declare
  p text := upper(f);
  re text := '';
  i int := 1;
  tok text;
  c text;
begin
  while i <= length(p) loop
    tok := substring(substr(p, i) from '^(YYYY|HH24|HH12|MONTH|MON|DAY|DY|FF[1-9]|FF|YY|MM|DD|HH|MI|SS|AM|PM)');
    if tok is not null then
      re := re || case
        when tok = 'YYYY' then '[0-9]{1,4}'
        when tok in ('MONTH', 'MON', 'DAY', 'DY') then '[[:alpha:]]+[.]?'
        when tok in ('AM', 'PM') then '[AP][.]?M[.]?'
        when tok = 'FF' then '[0-9]{1,6}'
        when tok like 'FF_' then '[0-9]{1,' || substr(tok, 3) || '}'
        else '[0-9]{1,2}' end;
      i := i + length(tok);
      continue;
    end if;
    c := substr(p, i, 1);
    if c ~ '[-./,'':; ]' then
      re := re || '[-./,'':; ]+';
      while i <= length(p) and substr(p, i, 1) ~ '[-./,'':; ]' loop
        i := i + 1;
      end loop;
      continue;
    end if;
    re := re || case when c ~ '[[:alnum:]]' then c else '\' || c end;
    i := i + 1;
  end loop;
  if v !~* ('^ *' || re || ' *$') then
    raise exception using errcode = '22007',
      message = format('The text %L does not match the TIMESTAMP_FORMAT pattern %L', v, f);
  end if;
  -- FF7 to FF9 read their digits as DB2 does, where PostgreSQL's to_timestamp
  -- knows FF1 to FF6 only (it would drop the fraction): the digits beyond the
  -- sixth are beyond what a timestamp keeps.
  if p ~ 'FF[7-9]' then
    return to_timestamp(regexp_replace(v, '([.,:][0-9]{6})[0-9]+', '\1', 'g'),
                        regexp_replace(p, 'FF[7-9]', 'FF6', 'g'))::timestamp;
  end if;
  return to_timestamp(v, f)::timestamp;
end $$;

-- DB2 large-object type names.
do $$ begin
  if not exists (select 1 from pg_type where typname = 'clob') then
    create domain public.clob as text;
  end if;
  if not exists (select 1 from pg_type where typname = 'dbclob') then
    create domain public.dbclob as text;
  end if;
  if not exists (select 1 from pg_type where typname = 'nclob') then
    create domain public.nclob as text;
  end if;
  if not exists (select 1 from pg_type where typname = 'blob') then
    create domain public.blob as bytea;
  end if;
  -- DECFLOAT: the exact numbers PostgreSQL holds without a size.
  if not exists (select 1 from pg_type where typname = 'decfloat') then
    create domain public.decfloat as numeric;
  end if;
end $$;
