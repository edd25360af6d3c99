"""The pieces of bench/run, one concern per module."""
