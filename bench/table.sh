#!/usr/bin/env bash
# The table of the benchmarks' figures (rows written by figure() in common.sh): each figure, its
# baseline, the ratio, the bound and whether it is met, then a line for every bound not met.
# Usage: bench/table.sh FIGURES
set -euo pipefail
awk -F'\t' '
    # Shares of a core are small: they are shown to a thousandth of a percent.
    function number(v, unit) {
        return unit == "widgets" ? sprintf("%d", v) : sprintf(unit == "% of a core" ? "%.3f" : "%.2f", v)
    }
    # A figure below the resolution of the table, in two significant digits.
    function fine(v, unit) { return number(v, unit) + 0 == 0 ? sprintf("%.2g", v) : number(v, unit) }
    {
        name = $1; m = $2; b = $3; unit = $4; kind = $5; limit = $6
        # A baseline that the table shows as zero gives no ratio: a measured one is told as below
        # the resolution, with both figures as measured; a target of zero (a distance) is just
        # that.
        below = b != "-" && number(b, unit) + 0 == 0
        ratio = b == "-" || (below && kind == "within") ? "-" \
            : below ? "baseline below resolution" : sprintf("%.2f", m / b)
        shown_m = (below ? fine(m, unit) : number(m, unit)) " " unit
        shown_b = b == "-" ? "-" : (below ? fine(b, unit) : number(b, unit)) " " unit
        if (kind == "ratio") { bound = "≤ " limit " × baseline"; met = m <= limit * b }
        else if (kind == "at-most") { bound = "≤ " limit " " unit; met = m <= limit }
        else if (kind == "within") {
            bound = "baseline ± " limit " " unit; d = m - b; met = (d < 0 ? -d : d) <= limit
        } else if (kind == "same") { bound = "= baseline"; met = m == b }
        else { bound = "-"; met = -1 }
        row[NR] = sprintf("| %s | %s | %s | %s | %s | %s |", name, shown_m, shown_b, ratio, bound,
                          met < 0 ? "-" : met ? "yes" : "NO")
        if (met == 0) {
            missed[++misses] = sprintf("NOT MET: %s: %s, bound %s (baseline %s)", name, shown_m,
                                       bound, shown_b)
        }
    }
    END {
        print "| figure | measured | baseline | ratio | bound | met |"
        print "|---|---|---|---|---|---|"
        for (i = 1; i <= NR; ++i) print row[i]
        if (misses == 0) print "\nEvery bound is met."
        for (i = 1; i <= misses; ++i) print (i == 1 ? "\n" : "") missed[i]
    }' "${1:?usage: bench/table.sh FIGURES}"
