my @names = ('ada', 'grace');

my %ages = (ada => 36, grace => 45);

my $count = 0;

print "$name\n";

print "Total: $total\n";

foreach my $name (@names) {
    print "$name\n";
}

my ($first, $second) = @_;

push @items, $item;

my $n = scalar @items;

open(my $fh, '<', $file) or die "Cannot open $file: $!";

while (my $line = <STDIN>) {

chomp $line;

my @parts = split /,/, $line;

print join(", ", @names), "\n";

if ($line =~ /^#/) { next; }

sub greet {
    my ($name) = @_;

use Data::Dumper;

print Dumper(\%ages);

my @sorted = sort { $a <=> $b } @values;

$hash{$key}++;

for my $i (0 .. $#items) {

die "usage: $0 FILE\n" unless @ARGV;

my $text = do { local $/; <$fh> };
