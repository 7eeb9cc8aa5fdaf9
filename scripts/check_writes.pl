#!/usr/bin/env perl
# Fails when business code casts away the result of a write: a failed
# write must be told, handed back, or logged (store::logFailure), never
# dropped unseen. A line that truly has nowhere to tell (the error log
# writing itself) says so with the comment "// nowhere to tell".
use strict;
use warnings;
use File::Find;

my $root = shift // '.';
my %verbs = map { $_ => 1 } qw(
  put commit appendBlank appendFrom append deleteRecord recall zap pack
  remove removeAll rename write writeFile writeFileAtomic makeDirs create
  createTable copyTo copyFile close closeAll unlock unlockRecord unlockAll
  flush sync store storeBarcode putFields lockAndPut writeHeaderCount
  TWORZ TWORZ_FIRMA upgradeTable rebuildFirma buildIndexes APPEND_FROM
  markStation OUT_NET forEachRecord ltrimField);

# The callee of a call expression: the last name before the argument
# list that ends the expression's first full call chain.
sub callee {
  my ($e) = @_;
  my ($last, $depth, $name) = ('', 0, '');
  for my $c (split //, $e) {
    if ($depth > 0) {
      $depth++ if $c eq '(';
      $depth-- if $c eq ')';
      next;
    }
    if ($c =~ /[\w]/) { $name .= $c; next; }
    if ($c eq '(') { $last = $name; $name = ''; $depth = 1; next; }
    if ($c =~ /[.:>\-*&\s]/) { $name = ''; next; }
    last;
  }
  return $last;
}

my $bad = 0;
find({ no_chdir => 1, wanted => sub {
  my $f = $File::Find::name;
  return unless $f =~ /\.(cpp|h)$/;
  return if $f =~ /_(test|fuzz|bench)\.cpp$|_testing\.h$/;
  open my $in, '<', $f or die "$f: $!";
  while (my $line = <$in>) {
    next if $line =~ m{//\s*nowhere to tell};
    while ($line =~ /\(void\)\s*([^;]*)/g) {
      my $v = callee($1);
      next unless $verbs{$v};
      print "$f:$.: result of $v cast away\n";
      $bad = 1;
    }
  }
  close $in;
}}, map { "$root/src/$_" } qw(shell store master tools));
if ($bad) {
  print STDERR "check_writes: a write's result is cast away (see above)\n";
  exit 1;
}
