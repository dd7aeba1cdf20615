#!/usr/bin/perl
use strict;
use warnings;
use Getopt::Long;
use File::Basename qw(basename);

my $verbose = 0;
my $limit   = 10;
GetOptions('verbose!' => \$verbose, 'limit=i' => \$limit) or die "bad options\n";

my %count;
my @files = @ARGV ? @ARGV : ('access.log');

foreach my $file (@files) {
    open(my $fh, '<', $file) or die "Cannot open $file: $!";
    while (my $line = <$fh>) {
        chomp $line;
        next if $line =~ /^\s*#/;
        if ($line =~ m{^(\S+) \S+ \S+ \[([^\]]+)\] "(GET|POST) ([^"]*?) HTTP}) {
            my ($ip, $path) = ($1, $4);
            $count{$path}++;
            print STDERR "$ip -> $path\n" if $verbose;
        }
    }
    close($fh);
    printf "%s processed\n", basename($file);
}

my @top = (sort { $count{$b} <=> $count{$a} } keys %count)[0 .. $limit - 1];
foreach my $path (grep { defined } @top) {
    printf "%-40s %5d\n", $path, $count{$path};
}

sub trim {
    my ($s) = @_;
    $s =~ s/^\s+|\s+$//g;
    return $s;
}

my $ref = { name => 'report', items => [1, 2, 3] };
print join(', ', map { $_ * 2 } @{ $ref->{items} }), "\n";
print trim("  done  "), "\n";
