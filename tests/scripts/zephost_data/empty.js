// Does nothing: for the command-line cases that stop before any script runs.
