# Shared by the benchmark scripts, which source it.

# cpu_ms PID: the CPU time of all threads of a process in milliseconds, to the nanosecond (the
# tick counts of /proc/PID/stat move in 10 ms steps, a tenth of a per cent over 10 s); 0 for a
# process that has gone.
cpu_ms() {
  { cat /proc/"$1"/task/*/sched 2>/dev/null || true; } |
    awk '/^se.sum_exec_runtime/{s += $3} END{printf "%.3f", s}'
}

# bounce_intros BUILD WINDOWS_BUILD FOLDER: FOLDER/intro and FOLDER/intro.exe, made by mkintro
# from the same options: the 33-character prompt bouncing once a retrace on row 5, no effects.
bounce_intros() {
  local options=(--intro-effect none --display-effect none --exit-effect none --prompt-row 5
                 --font none)
  "$1/mkintro" build "${options[@]}" --from "$1/intro" -o "$3/intro"
  "$1/mkintro" build "${options[@]}" --from "$2/intro.exe" -o "$3/intro.exe"
}
