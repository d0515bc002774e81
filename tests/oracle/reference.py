"""A second, independent computation of the channel bed, in plain Python.

Written from the model's description rather than from the C++ code, and kept simple so
that it is easy to check by eye. The batch command must agree with it on random reaches.
Points are lists [x, y, ...]; profiles and cross-sections are lists of rows.
"""
import math

PI = 3.141592653589793


def div(a, b):
    """IEEE division: x/0 is +-inf, 0/0 and nan are nan (Python would raise)."""
    if b == 0:
        if a == 0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def power(a, b):
    """C's pow for the cases the model meets (0 to a negative power is +inf)."""
    try:
        return math.pow(a, b)
    except ValueError:
        return math.nan  # negative base, fractional exponent
    except OverflowError:
        return math.inf


def mul(a, b):
    try:
        return a * b
    except OverflowError:  # never raised for floats, kept for clarity
        return math.inf


def dist(p, q):
    return math.sqrt((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2)


def direction(a, b):
    dx = b[0] - a[0]
    dy = b[1] - a[1]
    deg = 180.0 / PI
    if dx >= 0 and dy >= 0:
        return 90 - abs(math.atan(div(dx, dy)) * deg)
    if dx > 0 and dy < 0:
        return 360 - abs(math.atan(div(dy, dx)) * deg)
    if dx <= 0 and dy <= 0:
        return 270 - abs(math.atan(div(dx, dy)) * deg)
    if dx < 0 and dy > 0:
        return 180 - abs(math.atan(div(dy, dx)) * deg)
    return math.nan


def walk(p, angle, d):
    t = angle * PI / 180
    return [p[0] + d * math.cos(t), p[1] + d * math.sin(t)]


def area(st, de):
    return sum((de[i - 1] + de[i]) / 2 * (st[i] - st[i - 1]) for i in range(1, len(de)))


def length(st, de):
    return sum(math.sqrt((st[i] - st[i - 1]) ** 2 + (de[i] - de[i - 1]) ** 2)
               for i in range(1, len(de)))


def xs_table(points):
    n = len(points) // 2
    rows, raw, centres = [], [], []
    for k in range(n):
        p1, p2 = points[2 * k], points[2 * k + 1]
        rows.append([p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], abs(p1[2] - p2[2])])
        raw.append(p2[2] if p1[2] > p2[2] else p1[2])
        centres.append(walk(p1, direction(p1, p2), dist(p1, p2) * 0.5))
    d = [0.0] + [dist(centres[k - 1], centres[k]) for k in range(1, n)]
    f = [0.0] + [raw[k - 1] - raw[k] for k in range(1, n)]
    f[0] = f[1]
    flag = [False] * n
    s = [0.0] * n
    for k in range(1, n):
        if raw[k] - raw[k - 1] > 0:
            flag[k] = True
        else:
            s[k] = div(f[k], d[k])
    s[0] = s[1]
    pos = [v for v in s if v > 0]
    m = sum(pos) / len(pos) if pos else math.nan
    for k in range(n):
        if flag[k]:
            s[k] = m
    s[0] = s[1] if math.isnan(m) else m
    w = list(raw)
    if flag[n - 1]:
        w[n - 1] = raw[n - 2] - m * d[n - 1]
        flag[n - 1] = False
    for k in range(1, n):
        if flag[k]:
            b = max(i for i in range(k) if not flag[i])
            a = min(i for i in range(k + 1, n) if not flag[i])
            w[k] = (raw[b] + raw[a]) / 2
    return [rows[k] + [d[k], w[k], s[k]] for k in range(n)]


def shape_terms(table):
    out = []
    for k, r in enumerate(table):
        x1, y1, x2, y2 = r[0], r[1], r[3], r[4]
        dx, dy = x2 - x1, y2 - y1
        alpha = math.acos(div(abs(dy), math.sqrt(dx * dx + dy * dy))) if (dx or dy) else math.nan
        if x1 < x2 and y1 > y2:
            th = alpha
        elif x1 < x2 and y2 > y1:
            th = PI - alpha
        elif x1 > x2 and y2 > y1:
            th = PI + alpha
        elif x1 > x2 and y1 > y2:
            th = 6.283185307179586 - alpha
        else:
            th = alpha
        c0 = div(th, th) if k == 0 else abs(div(th, out[k - 1][0]))
        if k == 0:
            out.append([c0, 1.0, 1.0, 1.0])
        else:
            b1 = dist(table[k - 1][0:2], r[0:2])
            b2 = dist(table[k - 1][3:5], r[3:5])
            out.append([c0, b1, b2, abs(div(b1, b2))])
    return out


def river_shape_terms(table):
    """The river's angle term: 1 plus the turn between consecutive cross-sections' directions
    (bank 1 to bank 2), in right angles; the bank columns as in shape_terms."""
    out = shape_terms(table)
    for k in range(len(table)):
        if k == 0:
            out[k][0] = 1.0
            continue
        before = math.atan2(table[k - 1][4] - table[k - 1][1], table[k - 1][3] - table[k - 1][0])
        now = math.atan2(table[k][4] - table[k][1], table[k][3] - table[k][0])
        turn = abs(math.remainder(now - before, 2 * PI))  # folded into [0, pi]
        out[k][0] = 1.0 + turn / (PI / 2)
    return out


def discharge(st, de, n, slope):
    a = area(st, de)
    p = length(st, de)
    inner = div(a, p) * slope
    root = math.sqrt(inner) if inner >= 0 else math.nan
    return div(a * root, n)


def kumaraswamy(u, p, q):
    return p * q * power(u, p - 1) * power(1 - power(u, p), q - 1)


def model_section(npts, terms, sec, Q, n, eq, step):
    b1, b2 = [sec[0], sec[1]], [sec[3], sec[4]]
    W = dist(b1, b2)
    th = direction(b1, b2)
    h = W / (npts - 1)
    prof = []
    for i in range(npts):
        s = i * h
        xy = walk(b1, th, s)
        prof.append([xy[0], xy[1], 0.0, s])
    x = eq[0] + eq[1] * terms[3] + eq[2] * terms[0]
    al, be = eq[3], x * eq[3]
    for r in prof:
        u = min(r[3] / W, 1.0)  # the last station may pass W by rounding
        r[2] = kumaraswamy(u, al, be) if terms[1] >= terms[2] else kumaraswamy(u, be, al)
    st = [r[3] for r in prof]
    slope = sec[9]
    q0 = discharge(st, [r[2] for r in prof], n, slope)
    if not all(r[2] == 0 for r in prof):
        if Q > q0:
            factor, keep = 1 + step, (lambda qc: Q > qc)
        elif Q < q0:
            factor, keep = 1 - step, (lambda qc: qc > Q)
        else:
            factor = None
        while factor is not None:
            qc = discharge(st, [r[2] for r in prof], n, slope)
            for r in prof:
                r[2] = r[2] * factor
            if not keep(qc):
                break
        if factor is not None and math.isnan(qc):
            for r in prof:  # the depths overflowed: no result, depth 0 everywhere
                r[2] = 0.0
    for r in prof:
        if math.isinf(r[2]) or math.isnan(r[2]):
            r[2] = 0.0
    return prof


def deepest(prof):
    best = 0
    for i, r in enumerate(prof):
        if r[2] >= prof[best][2]:
            best = i
    return list(prof[best])


def depth_at(prof, point):
    d = dist(prof[0], point)
    if d <= prof[0][3]:
        return prof[0][2]
    k, best = len(prof) - 1, prof[-1][3]
    for i, r in enumerate(prof):
        if abs(d - r[3]) <= best:
            best, k = abs(d - r[3]), i
    if d > prof[k][3]:
        a, b = k, min(k + 1, len(prof) - 1)
    else:
        a, b = k - 1, k
    da, db, sa, sb = prof[a][2], prof[b][2], prof[a][3], prof[b][3]
    if sa == sb:
        return da
    ch = abs(da - db) * abs(sa - d) / abs(sa - sb)
    return da + ch if da <= db else da - ch


def resample(prof, count):
    deep = deepest(prof)
    first, last = list(prof[0]), list(prof[-1])
    L, R = dist(first, deep), dist(deep, last)
    th = direction(first, last)
    h = count // 2
    out = [[0.0] * 4 for _ in range(count + 1)]
    out[0], out[count] = first, last
    out[h] = deep[:3] + [L]
    for i in range(1, h):
        s = (L / h) * i
        xy = walk(first, th, s)
        out[i] = [xy[0], xy[1], 0.0, s]
        out[i][2] = depth_at(prof, out[i])
    for j in range(h + 1, count):
        s = (R / h) * (j - h)
        xy = walk(deep, th, s)
        out[j] = [xy[0], xy[1], 0.0, L + s]
        out[j][2] = depth_at(prof, out[j])
    return out


def segment(a, b, count):
    D = dist(a, b)
    out = []
    if D == 0:
        for i in range(1, count + 1):
            out.append([a[0], a[1], a[2] + (b[2] - a[2]) * i / (count + 1)])
        return out
    th = direction(a, b)
    for i in range(1, count + 1):
        s = (D / (count + 1)) * i
        xy = walk(a, th, s)
        out.append([xy[0], xy[1], a[2] - (a[2] - b[2]) / D * s])
    return out


def straight_fill(xa, xb, count):
    out = []
    for k in range(len(xa)):
        out += segment(xa[k], xb[k], count)
    return out


def end_slope(sec):
    dm = sec[-1][0] - sec[0][0]
    dc = sec[-1][1] - sec[0][1]
    if dm == 0 and dc == 0:
        return 0.0
    s = math.tan(math.acos(abs(dc) / math.sqrt(dm * dm + dc * dc)))
    return -s if (dm > 0 and dc > 0) or (dm < 0 and dc < 0) else s


def hermite(a, b, d, sa, sb):
    m0, c0, m1, c1 = a[0], a[1], b[0], b[1]
    if m0 == m1:
        m1 = m0 + 0.0001
    m = m0 - d if m1 < m0 else m0 + d
    w = m1 - m0
    t = (m - m0) / w
    c = (c0 * (2 * t ** 3 - 3 * t ** 2 + 1) + w * (t ** 3 - 2 * t ** 2 + t) * sa
         + c1 * (-2 * t ** 3 + 3 * t ** 2) + w * (t ** 3 - t ** 2) * sb)
    return [m, c]


def curved_fill(xa, xb, count):
    A = [list(r) for r in xa]
    B = [list(r) for r in xb]
    swap = abs(A[0][1] - B[0][1]) > abs(A[0][0] - B[0][0])
    if swap:
        for r in A + B:
            r[0], r[1] = r[1], r[0]
    n = len(A)
    if A[0][0] > B[0][0] and A[n - 1][0] > B[n - 1][0]:
        A, B = B, A
    sa, sb = end_slope(A), end_slope(B)
    out = []
    for k in range(n):
        D = abs(A[k][0] - B[k][0]) or 0.0001
        step = D / (count + 1)
        za, zb = A[k][2], B[k][2]
        for j in range(1, count + 1):
            d = j * step
            m, c = hermite(A[k], B[k], d, sa, sb)
            mv = abs(za - zb) / D * d
            z = za + mv if za <= zb else za - mv
            out.append([c, m, z] if swap else [m, c, z])
    return out


def curved_fill_along_reach(xa, xb, count):
    """curved_fill in the pair's own frame: x along the line between the sections' middles."""
    n = len(xa)
    ox, oy = (xa[0][0] + xa[n - 1][0]) / 2, (xa[0][1] + xa[n - 1][1]) / 2
    bx, by = (xb[0][0] + xb[n - 1][0]) / 2, (xb[0][1] + xb[n - 1][1]) / 2
    angle = math.atan2(by - oy, bx - ox)
    c, s = math.cos(angle), math.sin(angle)

    def turned(rows):
        return [[(r[0] - ox) * c + (r[1] - oy) * s, -(r[0] - ox) * s + (r[1] - oy) * c] + list(r[2:]) for r in rows]

    return [[ox + r[0] * c - r[1] * s, oy + r[0] * s + r[1] * c] + list(r[2:])
            for r in curved_fill(turned(xa), turned(xb), count)]


def sections_without_depth(points, Q, n, m, step, eq, bend="map"):
    """The numbers (from 1) of the cross-sections whose modelled depths are all 0."""
    table = xs_table(points)
    terms = shape_terms(table) if bend == "map" else river_shape_terms(table)
    m -= m % 2
    return [k + 1 for k in range(len(table))
            if all(r[2] == 0 for r in model_section(m, terms[k], table[k], Q, n, eq, step))]


def run(points, Q, n, site_type, m, b, step, eq, bend="map"):
    """Site type 1, 2 or 3, the bend term "map" or "river"; returns (site rows x y z, table)."""
    table = xs_table(points)
    terms = shape_terms(table) if bend == "map" else river_shape_terms(table)
    m -= m % 2
    profiles = [model_section(m, terms[k], table[k], Q, n, eq, step) for k in range(len(table))]
    fill, sections = [], []
    if site_type == 1:
        for k, p in enumerate(profiles):
            wl = table[k][8]
            for r in p:
                e = wl - r[2]
                r[2] = e if e != 0 and math.isfinite(e) else wl
        for k in range(1, len(profiles)):
            fill += straight_fill(profiles[k - 1], profiles[k], b)
        sections = profiles
    else:
        res = []
        for k, p in enumerate(profiles):
            r = resample(p, m)
            for row in r:
                row[2] = table[k][8] - row[2]
            res.append(r)
        for k in range(1, len(res)):
            if site_type == 2:
                fill += straight_fill(res[k - 1][:m], res[k][:m], b)
            else:
                fill += (curved_fill if bend == "map" else curved_fill_along_reach)(res[k - 1], res[k], b)
        sections = res
    site = [r[:3] for r in fill] + [r[:3] for s in sections for r in s]
    return site, table
