#!/usr/bin/env perl
# Reads the outputs of scripts/bench's runs (RESULTS/NAME.RUN.log and .rc)
# and prints one table: each goal a bench states ("#figure" lines, see
# bench/report.h) judged by the median of the runs. Exit code 1 when a bench
# crashed or failed in any run, else 0 (missed goals are reported, not failed).
#
#   scripts/bench-table.pl RESULTS RUNS NAME...
use strict;
use warnings;

my ($results, $runs, @names) = @ARGV;
die "usage: $0 RESULTS RUNS NAME...\n" unless defined $runs && @names;

sub median {
    my @v = sort { $a <=> $b } @_;
    return undef unless @v;
    my $m = int(@v / 2);
    return @v % 2 ? $v[$m] : ($v[$m - 1] + $v[$m]) / 2;
}

sub holds {
    my ($cmp, $x, $bound) = @_;
    return $x <= $bound if $cmp eq '<=';
    return $x < $bound  if $cmp eq '<';
    return $x >= $bound if $cmp eq '>=';
    return $x > $bound  if $cmp eq '>';
    return 0;
}

sub num {
    my ($x) = @_;
    return '-' unless defined $x;
    my $a = abs($x);
    return sprintf('%.0f', $x) if $a >= 1000;
    return sprintf('%.1f', $x) if $a >= 100;
    return sprintf('%.2f', $x) if $a >= 1;
    return sprintf('%.3f', $x);
}

my @rows;
my $failed = 0;
my ($met, $missed) = (0, 0);
for my $name (@names) {
    my (%figures, @order, @troubles);
    for my $run (1 .. $runs) {
        my $rcFile = "$results/$name.$run.rc";
        my $rc = -e $rcFile ? do { open my $f, '<', $rcFile or die; my $l = <$f>; chomp $l; $l } : 'none';
        push @troubles, "run $run exit $rc" if $rc ne '0';
        open my $log, '<', "$results/$name.$run.log" or next;
        my %seen;
        while (my $line = <$log>) {
            next unless $line =~ /^#figure\t/;
            chomp $line;
            my (undef, $figure, $value, $unit, $baseName, $baseValue, $on, $cmp, $bound, $verdict) = split /\t/, $line;
            next unless defined $verdict;
            # A name repeated within one run is a further figure.
            my $key = $figure . (++$seen{$figure} > 1 ? " #$seen{$figure}" : '');
            unless ($figures{$key}) {
                push @order, $key;
                $figures{$key} = { unit => $unit, base => $baseName, on => $on, cmp => $cmp, bound => $bound, runs => [] };
            }
            my $ratio = $baseValue ne '-' && $baseValue != 0 ? $value / $baseValue : undef;
            my $judged = $on eq 'ratio' ? $ratio : $value;
            # The bench checks more than the number (the work was done): a
            # missed verdict over a number that holds is that check failing.
            my $otherwise = $verdict ne 'met' && defined $judged && holds($cmp, $judged, $bound) ? 0 : 1;
            push @{ $figures{$key}{runs} },
              { value => $value, base => $baseValue eq '-' ? undef : $baseValue, ratio => $ratio, judged => $judged,
                otherwise => $otherwise };
        }
    }
    if (@troubles) {
        $failed = 1;
        push @rows, [$name, 'FAILED: ' . join(', ', @troubles) . " (see $results/$name.*.log)", '', '', '', '', '', ''];
    }
    for my $key (@order) {
        my $f = $figures{$key};
        my @r = @{ $f->{runs} };
        my $value = median(map { $_->{value} } @r);
        my @bases = grep { defined } map { $_->{base} } @r;
        my @ratios = grep { defined } map { $_->{ratio} } @r;
        my @judged = grep { defined } map { $_->{judged} } @r;
        my $mj = median(@judged);
        my $otherwiseOk = (grep { $_->{otherwise} } @r) * 2 > @r;
        my $ok = defined $mj && holds($f->{cmp}, $mj, $f->{bound}) && $otherwiseOk;
        $ok ? $met++ : $missed++;
        my $unit = $f->{unit};
        my $goal = $f->{on} eq 'ratio' ? "ratio $f->{cmp} $f->{bound}x" : "$f->{cmp} $f->{bound} $unit";
        my $spread = join(' / ', map { num($_->{value}) } @r);
        push @rows, [
            $name, $key, num($value) . " $unit",
            @bases ? "$f->{base} " . num(median(@bases)) . " $unit" : '-',
            @ratios ? num(median(@ratios)) . 'x' : '-',
            $goal,
            ($ok ? 'met' : 'MISSED') . (@r < $runs ? " (" . scalar(@r) . " of $runs runs)" : ''),
            $spread,
        ];
    }
    push @rows, [$name, '(no goals stated)', '', '', '', '', '', ''] if !@order && !@troubles;
}

my @head = ('bench', 'figure', "median of $runs", 'baseline (median)', 'ratio', 'goal', 'verdict', 'runs');
my @width = map { length } @head;
for my $row (@rows) {
    for my $i (0 .. $#$row) {
        my $l = length $row->[$i];
        $width[$i] = $l if $l > $width[$i];
    }
}
my $line = sub { '| ' . join(' | ', map { sprintf("%-*s", $width[$_], $_[$_] // '') } 0 .. $#head) . " |\n" };
print $line->(@head);
print '|' . join('|', map { '-' x ($_ + 2) } @width) . "|\n";
print $line->(@$_) for @rows;
print "\n$met goals met, $missed missed by the median of $runs runs; outputs in $results\n";
exit $failed;
