# Draws the three section files of one conversion into one PNG: current
# against voltage, one curve per section.
#
#   gnuplot -e "base='sample'" plot_sections.gp    reads and_sample.txt,
#                                                  caN_sample.txt and
#                                                  caP_sample.txt, writes
#                                                  sample.png
#
# The current's magnitude goes on a log scale where every value allows it
# (none is zero); otherwise the current is drawn as it is, on a linear scale.
if (!exists("base")) base = "sample"
prefixes = "and_ caN_ caP_"
titles = "ANODE CathodeN CathodeP"
file(i) = word(prefixes, i) . base . ".txt"

set datafile separator ","
smallest = 1e300
do for [i = 1:3] {
    stats file(i) using (abs($2)) nooutput
    if (STATS_min < smallest) { smallest = STATS_min }
}
logarithmic = smallest > 0

set terminal pngcairo size 900,600
set output base . ".png"
set title "Sections of " . base
set xlabel "voltage"
set key left top
set grid
if (logarithmic) {
    set logscale y
    set ylabel "|current|"
    plot for [i = 1:3] file(i) using 1:(abs($2)) with linespoints title word(titles, i)
} else {
    set ylabel "current"
    plot for [i = 1:3] file(i) using 1:2 with linespoints title word(titles, i)
}
