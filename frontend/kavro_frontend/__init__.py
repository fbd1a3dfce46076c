"""The KAVRO front end: runs the engine and draws the files it leaves in ROOT/output."""
