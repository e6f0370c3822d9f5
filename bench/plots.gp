# Draws bench_e2e's scaling runs as SVG (tools/bench runs it):
#     gnuplot -e "data='DIR'; out='bench/plots'" bench/plots.gp
# Each DIR/SERIES.dat line: x, µs wall, µs CPU, × floor (median, low, high), × floor of CPU.
set terminal svg size 640,400 dynamic font "sans,11" background rgb "white"
set grid
set key top left
set style data linespoints
set yrange [0:*]

set output out."/reply-size.svg"
set title "A get against the size of its reply"
set xlabel "values in the reply"
set ylabel "µs per request"
plot data."/reply.dat" using 1:2 title "wall" pt 7, \
     "" using 1:3 title "main thread CPU" pt 5

set output out."/live-instances.svg"
set title "A request and a notification against the live instances"
set logscale x
set xlabel "live instances (each observing)"
set ylabel "µs per operation"
plot data."/live_get.dat" using 1:2 title "get, wall" pt 7, \
     data."/live_notify.dat" using 1:2 title "notification, wall" pt 5, \
     data."/live_get.dat" using 1:3 title "get, CPU" pt 6 dt 2, \
     data."/live_notify.dat" using 1:3 title "notification, CPU" pt 4 dt 2

set output out."/observers.svg"
set title "A notification against the observers of the changed property"
set xlabel "instances observing the property"
set ylabel "µs per notification"
plot data."/observers.dat" using 1:2 title "wall" pt 7, \
     "" using 1:3 title "main thread CPU" pt 5
unset logscale x

set output out."/make-collect.svg"
set title "Making N observing instances and collecting them"
set xlabel "instances"
set ylabel "seconds for all"
set format x "%.0s%c"
# bench/plots/make-collect-before.dat: the same run before construction and
# collection were made linear, kept for comparison.
plot data."/construct.dat" using 1:($1*$2/1e6) title "wall" pt 7, \
     "" using 1:($1*$3/1e6) title "main thread CPU" pt 5, \
     out."/make-collect-before.dat" using 1:($1*$2/1e6) title "wall, before (quadratic)" pt 6 dt 2
