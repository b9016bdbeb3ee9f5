"""The pieces of conversion.py: the trees, the session the program runs in, the report."""
