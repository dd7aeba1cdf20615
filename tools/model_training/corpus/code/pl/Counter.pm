package Counter;

use strict;
use warnings;

our $VERSION = '0.01';

sub new {
    my ($class, %args) = @_;
    my $self = bless { count => $args{start} // 0, step => $args{step} || 1 }, $class;
    return $self;
}

sub increment {
    my $self = shift;
    $self->{count} += $self->{step};
    return $self->{count};
}

sub reset { $_[0]->{count} = 0 }

sub words_in {
    my ($self, $text) = @_;
    my @words = split /\s+/, lc $text;
    my %seen;
    $seen{$_}++ for @words;
    return wantarray ? %seen : scalar keys %seen;
}

1;

__END__

=head1 NAME

Counter - a tiny counter

=cut
