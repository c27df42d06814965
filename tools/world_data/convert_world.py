#!/usr/bin/env python3
"""Converts Natural Earth's 1:110m admin-0 countries, as shipped in TopoJSON by
the npm package world-atlas, into the app's world asset:

    {"countries": [{"iso": "DE", "name": "Germany", "r": [[lon, lat, ...], ...]}]}

ISO 3166 numeric ids are turned into alpha-2 codes with the table of the npm
package world-countries. Standard library only; see README.md for the steps.
"""

import argparse
import json
import sys

# Shapes the source gives no numeric id. Kosovo has the customary user-assigned
# code XK (used by the EU, the IMF and the geolocation databases); the others
# have no code of their own and stay unmatched.
CODES_WITHOUT_NUMERIC_ID = {
    "Kosovo": "XK",
    "N. Cyprus": None,
    "Somaliland": None,
}


def decode_arcs(topology):
    """Answers every arc as a list of absolute (lon, lat) points."""
    transform = topology.get("transform")
    arcs = []
    for arc in topology["arcs"]:
        points = []
        if transform:
            sx, sy = transform["scale"]
            tx, ty = transform["translate"]
            x = y = 0
            for dx, dy in (p[:2] for p in arc):
                x += dx
                y += dy
                points.append((x * sx + tx, y * sy + ty))
        else:
            points = [(p[0], p[1]) for p in arc]
        arcs.append(points)
    return arcs


def stitch_ring(arc_indexes, arcs):
    """Joins a ring's arcs (a negative index ~i means arc i reversed), dropping
    the point each arc shares with the one before."""
    ring = []
    for index in arc_indexes:
        points = arcs[~index][::-1] if index < 0 else arcs[index]
        ring.extend(points[1:] if ring else points)
    return ring


def unwrapped(ring):
    """Answers the ring with each longitude moved by whole turns so that no step
    is longer than half a turn, and the net turn of its longitudes."""
    points = [ring[0]]
    for lon, lat in ring[1:]:
        previous = points[-1][0]
        while lon - previous > 180:
            lon -= 360
        while lon - previous < -180:
            lon += 360
        points.append((lon, lat))
    closing = ring[0][0] - points[-1][0]
    turn = round(closing / 360) * 360
    return points, turn


def clip_half_plane(ring, inside, cross):
    """One Sutherland-Hodgman step: keeps the part of a closed ring where
    inside(point) holds, cutting edges with cross(a, b)."""
    result = []
    for i, current in enumerate(ring):
        previous = ring[i - 1]
        if inside(current):
            if not inside(previous):
                result.append(cross(previous, current))
            result.append(current)
        elif inside(previous):
            result.append(cross(previous, current))
    return result


def cut_at(lon):
    def cross(a, b):
        t = (lon - a[0]) / (b[0] - a[0])
        return (lon, a[1] + (b[1] - a[1]) * t)
    return cross


def split_at_antimeridian(ring):
    """A ring drawn across the 180th meridian (it jumps from one edge of the
    map to the other) is cut into one piece per side, so that a flat map does
    not draw a band across the whole world. A ring around a pole is kept."""
    points, turn = unwrapped(ring)
    if turn != 0:
        return [ring]
    west = min(lon for lon, _ in points)
    east = max(lon for lon, _ in points)
    if west >= -180 and east <= 180:
        return [ring]
    pieces = []
    for shift in (-360, 0, 360):
        moved = [(lon + shift, lat) for lon, lat in points]
        piece = clip_half_plane(moved, lambda p: p[0] >= -180, cut_at(-180))
        piece = clip_half_plane(piece, lambda p: p[0] <= 180, cut_at(180)) if piece else []
        if len(piece) >= 3:
            pieces.append(piece)
    return pieces


def rounded_ring(ring, digits):
    """Rounds a ring's points, drops repeated points and the closing point (the
    painter closes every ring), and flattens it to lon, lat, lon, lat, ..."""
    points = []
    for lon, lat in ring:
        point = (round(lon, digits), round(lat, digits))
        if not points or points[-1] != point:
            points.append(point)
    if len(points) > 1 and points[0] == points[-1]:
        points.pop()
    if len(points) < 3:
        return None
    return [value for point in points for value in point]


def geometry_rings(geometry, arcs):
    kind = geometry.get("type")
    if kind == "Polygon":
        polygons = [geometry["arcs"]]
    elif kind == "MultiPolygon":
        polygons = geometry["arcs"]
    else:
        return []
    return [stitch_ring(ring, arcs) for polygon in polygons for ring in polygon]


def alpha2_by_numeric(countries):
    table = {}
    for country in countries:
        numeric = country.get("ccn3")
        alpha2 = country.get("cca2")
        if numeric and alpha2:
            table[str(numeric).zfill(3)] = alpha2.upper()
    return table


def convert(topology, countries, digits=2):
    arcs = decode_arcs(topology)
    alpha2 = alpha2_by_numeric(countries)
    result = []
    unmatched = []
    for geometry in topology["objects"]["countries"]["geometries"]:
        name = (geometry.get("properties") or {}).get("name")
        numeric = geometry.get("id")
        if numeric is not None:
            iso = alpha2.get(str(numeric).zfill(3))
        else:
            iso = CODES_WITHOUT_NUMERIC_ID.get(name)
        if iso is None:
            unmatched.append(name)
        pieces = [piece for ring in geometry_rings(geometry, arcs) for piece in split_at_antimeridian(ring)]
        rings = [r for r in (rounded_ring(piece, digits) for piece in pieces) if r]
        if rings:
            result.append({"iso": iso, "name": name, "r": rings})
    return {"countries": result}, unmatched


def format_number(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def dump(world):
    """Compact JSON, one country per line, numbers without trailing zeros."""
    lines = []
    for country in world["countries"]:
        rings = ",".join("[" + ",".join(format_number(v) for v in ring) + "]" for ring in country["r"])
        lines.append('{"iso":%s,"name":%s,"r":[%s]}' % (
            json.dumps(country["iso"]), json.dumps(country["name"], ensure_ascii=False), rings))
    return '{"countries":[\n' + ",\n".join(lines) + "\n]}\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("topojson", help="countries-110m.json from the world-atlas package")
    parser.add_argument("countries", help="countries.json from the world-countries package")
    parser.add_argument("output", help="where to write the asset, e.g. assets/world_110m.json")
    args = parser.parse_args()

    with open(args.topojson, encoding="utf-8") as f:
        topology = json.load(f)
    with open(args.countries, encoding="utf-8") as f:
        countries = json.load(f)

    world, unmatched = convert(topology, countries)
    text = dump(world)
    json.loads(text)  # never write a file the app cannot read
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)

    print(f"{len(world['countries'])} countries, {len(text.encode('utf-8'))} bytes -> {args.output}")
    if unmatched:
        print("without a code: " + ", ".join(unmatched), file=sys.stderr)


if __name__ == "__main__":
    main()
