"""Reads a table with dbfread, an independent DBF reader, and compares it
with what the engine read from the same file.

usage: dbf_dbfread.py TABLE.dbf ENGINE.json
ENGINE.json: [{"deleted": bool, "fields": {NAME: text}}], every value in
the canonical text form below. Prints dbfread's view as JSON; exits 1 on
any difference.
"""
import datetime
import json
import sys

from dbfread import DBF


def canonical(field, value):
    if field.type in ('C', 'M'):
        return (value or '').rstrip(' ')
    if field.type == 'N':
        if value is None:
            return None
        return '%.*f' % (field.decimal_count, value)
    if field.type == 'D':
        return value.strftime('%Y%m%d') if isinstance(value, datetime.date) else ''
    if field.type == 'L':
        return {True: 'T', False: 'F'}.get(value, '?')
    return repr(value)


def main():
    path, engine_path = sys.argv[1], sys.argv[2]
    table = DBF(path, encoding='cp852', load=True)
    fields = {f.name: f for f in table.fields}
    # dbfread keeps live and deleted records apart; the engine's list is in
    # file order, so both are split the same way for the comparison.
    seen = {'live': [], 'deleted': []}
    for kind, records in (('live', table.records), ('deleted', table.deleted)):
        for rec in records:
            seen[kind].append({k: canonical(fields[k], v) for k, v in rec.items()})
    with open(engine_path, encoding='utf-8') as f:
        engine = json.load(f)
    want = {'live': [r['fields'] for r in engine if not r['deleted']],
            'deleted': [r['fields'] for r in engine if r['deleted']]}
    print(json.dumps(seen, ensure_ascii=False, indent=1))
    if seen != want:
        print('DIFFERENT from the engine:', json.dumps(want, ensure_ascii=False, indent=1))
        return 1
    # The language-driver byte alone must make dbfread choose code page 852.
    guessed = DBF(path).encoding
    if guessed != 'cp852':
        print('dbfread guessed the encoding', guessed)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
