#!/usr/bin/python3
# Runs the installed Orca with its debug file written line by line, so that a test reads each
# utterance once it is spoken, and on a bus of the test's own even while the user's own Orca
# runs (Orca otherwise refuses to start beside another Orca of the same user).
import builtins
import importlib.machinery
import importlib.util
import sys

loader = importlib.machinery.SourceFileLoader("orca_launcher", "/usr/bin/orca")
launcher = importlib.util.module_from_spec(importlib.util.spec_from_loader("orca_launcher", loader))
loader.exec_module(launcher)
launcher.open = lambda name, mode="r": builtins.open(name, mode, buffering=1)
launcher.otherOrcas = lambda: []
sys.exit(launcher.main())
