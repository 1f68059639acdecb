"""Reading Unicode's character database (UnicodeData.txt) for the table generators beside it."""


def categories(path):
    """Yields (code point, general category) for every code point the database lists, in
    ascending order, with the large blocks given as "<..., First>" and "<..., Last>" lines
    expanded to every code point between them."""
    range_start = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code = int(fields[0], 16)
            name, category = fields[1], fields[2]
            if name.endswith(", First>"):
                range_start = code
                continue
            if name.endswith(", Last>"):
                if range_start is None:
                    raise ValueError("range end without a start at %04X" % code)
                for cp in range(range_start, code + 1):
                    yield cp, category
                range_start = None
                continue
            yield code, category
