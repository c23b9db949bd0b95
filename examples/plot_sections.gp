# Draws the three section files of one conversion into one PNG: the
# current's magnitude against voltage on a log scale, one curve per
# section. Points whose current is zero have no place on it and are left
# out; where every current is zero, the sections are drawn on a linear
# scale instead, with a word that says so.
#
#   gnuplot -e "base='sample'" plot_sections.gp    reads and_sample.txt,
#                                                  caN_sample.txt and
#                                                  caP_sample.txt, writes
#                                                  sample.png
#
# The base name is the one given to daqsplit, a folder and all:
# base='data/run9' reads data/and_run9.txt and so on, and writes
# data/run9.png.
if (!exists("base")) base = "sample"
prefixes = "and_ caN_ caP_"
titles = "ANODE CathodeN CathodeP"
# The file part of a name, after its last "/" (or, on Windows, "\"), and
# its folder before it, as daqsplit puts the prefix on the file part.
after_slash(s) = strstrt(s, "/") > 0 ? after_slash(s[strstrt(s, "/") + 1:]) : s
file_part(s) = strstrt(after_slash(s), "\\") > 0 ? file_part(after_slash(s)[strstrt(after_slash(s), "\\") + 1:]) \
                                                    : after_slash(s)
folder_part(s) = s[1:strlen(s) - strlen(file_part(s))]
file(i) = folder_part(base) . word(prefixes, i) . file_part(base) . ".txt"
# Quoted for the shell whatever the name holds: each ' as '\''.
quoted(s) = strstrt(s, "'") > 0 ? s[1:strstrt(s, "'") - 1] . "'\\''" . quoted(s[strstrt(s, "'") + 1:]) : s
on_windows = strstrt(GPVAL_SYSNAME, "Windows") > 0
there(f) = on_windows ? int(system('if exist "' . f . '" (echo 1) else (echo 0)')) \
                      : int(system("test -f '" . quoted(f) . "' && echo 1 || echo 0"))
do for [i = 1:3] {
    if (!there(file(i))) {
        print "plot_sections.gp: " . file(i) . " not found: convert " . base . ".prb first"
        exit status 1
    }
}

set datafile separator ","
set terminal pngcairo size 900,600
set output base . ".png"
# Plain text: a "_" in a base name is no subscript.
set title "Sections of " . base noenhanced
set xlabel "voltage [V]"
set ylabel "|current| [A]"
set key left top noenhanced
set grid
# Where every current is zero, no point has a place on a log scale: those
# sections are drawn on a linear one, and the script says so.
nonzero = 0
do for [i = 1:3] {
    stats file(i) using (abs($2) > 0 ? 1 : 0) nooutput
    nonzero = nonzero + STATS_sum
}
if (nonzero > 0) {
    set logscale y
    set format y "%.0e"
    plot for [i = 1:3] file(i) using 1:($2 == 0 ? NaN : abs($2)) with linespoints linecolor i title word(titles, i)
} else {
    print "plot_sections.gp: every current in the section files of " . base . " is zero; drawn on a linear scale"
    set yrange [-1:1]
    plot for [i = 1:3] file(i) using 1:(abs($2)) with linespoints linecolor i title word(titles, i)
}
