"""Prints every record of a DBF table as Python's dbfread reads it.

One line a record: number, deleted mark ("*" or " "), then each field,
separated by TABs. C without trailing blanks, N with the field's decimals,
D as YYYYMMDD or empty, L as T or F, M as its text. Backslash, TAB, CR and
LF are escaped so that a value stays on its line.
"""
import sys

from dbfread import DBF
from dbfread.field_parser import FieldParser


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\r').replace('\n', '\\n')


def main(path, encoding=None):
    # Without an encoding dbfread takes the table's own code-page mark.
    table = DBF(path, load=False, char_decode_errors='strict', encoding=encoding)
    hdr = table.header
    out = sys.stdout
    with open(path, 'rb') as f, table._open_memofile() as memo:
        parser = FieldParser(table, memo)
        for n in range(hdr.numrecords):
            f.seek(hdr.headerlen + n * hdr.recordlen)
            raw = f.read(hdr.recordlen)
            flag = '*' if raw[:1] == b'*' else ' '
            pos = 1
            values = []
            for fld in table.fields:
                data = raw[pos:pos + fld.length]
                pos += fld.length
                v = parser.parse(fld, data)
                t = fld.type
                if t == 'C':
                    s = v
                elif t in 'NF':
                    s = '%.*f' % (fld.decimal_count, v if v is not None else 0)
                elif t == 'D':
                    s = v.strftime('%Y%m%d') if v is not None else ''
                elif t == 'L':
                    s = 'T' if v else 'F'
                elif t == 'M':
                    s = v if v is not None else ''
                    if isinstance(s, bytes):
                        s = s.decode(table.encoding)
                else:
                    s = repr(v)
                values.append(esc(s))
            out.write('%d\t%s\t%s\n' % (n + 1, flag, '\t'.join(values)))


if __name__ == '__main__':
    sys.stdout.reconfigure(encoding='utf-8', newline='\n')
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
