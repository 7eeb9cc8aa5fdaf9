"""Writes a table with python-dbf, an independent DBF writer, for the
engine to read: Polish letters in code page 852, negative numbers, an
empty date, an unknown logical, a memo and a deleted record.

usage: dbf_pydbf_write.py TABLE.dbf
"""
import datetime
import sys

import dbf


def main():
    t = dbf.Table(sys.argv[1], 'name C(20); qty N(12,3); d D; flag L; note M', codepage='cp852')
    t.open(mode=dbf.READ_WRITE)
    t.append(('Zażółć gęślą jaźń', -12.5, datetime.date(2024, 2, 29), True, 'notatka ĄĘŁ'))
    t.append(('Łódź', 0.25, None, False, ''))
    t.append(('usunięty', 1234567.891, datetime.date(1999, 12, 31), None, 'x' * 700))
    dbf.delete(t[2])
    t.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
